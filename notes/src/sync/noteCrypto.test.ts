import { describe, expect, it } from 'vitest';
import { FOLDER_NAMES, note } from '../model/noteFixture.test-support';
import { secret } from './fakeSyncServer.test-support';
import { decryptNote, encryptNote } from './noteCrypto';

describe('a synced note', () => {
  it.each(FOLDER_NAMES)('sent in the folder %j is put in %j', async (name, expected) => {
    const sent = note({ folder: name });
    const received = await decryptNote(sent.id, await encryptNote(sent, secret(2)), secret(2));
    expect(received).toEqual({ ...sent, folder: expected });
  });
});
