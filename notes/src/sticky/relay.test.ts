import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StickyEdit, StickyNotePayload } from '../bridge/types';
import { defaultSettings } from '../model/settings';
import type { Note, NotebookDocument } from '../model/types';
import { createPayloadSender } from './payloadSender';
import { createStickyEditQueue, mergeStickyEdit } from './relay';

function note(id: string, changes: Partial<Note> = {}): Note {
  return {
    id,
    editId: `edit-${id}`,
    title: `Title ${id}`,
    folder: 'Notes',
    body: 'old body',
    favorite: false,
    createdAt: 1,
    updatedAt: 2,
    deletedAt: null,
    ...changes,
  };
}

const notebook = (): NotebookDocument => ({
  notes: [note('a'), note('trashed', { deletedAt: 5 })],
  settings: { ...defaultSettings(), pristine: true },
});

const payload = (body: string, ack: number): StickyNotePayload => ({ id: 'a', title: 't', body, theme: 'dark', ack });

describe('mergeStickyEdit', () => {
  const unchanged: [string, StickyEdit][] = [
    ['a missing note', { id: 'nobody', body: 'x', seq: 1 }],
    ['a trashed note', { id: 'trashed', body: 'x', seq: 1 }],
    ['an equal body', { id: 'a', body: 'old body', seq: 1 }],
    ['a body over 500,000 UTF-8 bytes', { id: 'a', body: 'é'.repeat(250_001), seq: 1 }],
    ['a body that is not text', { id: 'a', body: 7 as unknown as string, seq: 1 }],
  ];
  it.each(unchanged)('answers the same notebook for %s', (_, edit) => {
    const doc = notebook();
    expect(mergeStickyEdit(doc, edit)).toBe(doc);
  });

  it.each<[string, string, boolean]>([
    ['one-byte text at the limit', 'a'.repeat(500_000), true],
    ['one-byte text one byte over', 'a'.repeat(500_001), false],
    ['two-byte text at the limit', 'é'.repeat(250_000), true],
    ['four-byte text at the limit', '😀'.repeat(125_000), true],
    ['four-byte text one byte over', `${'😀'.repeat(125_000)}a`, false],
    ['lone surrogates, three bytes each, at the limit', `${'\ud800'.repeat(166_666)}ab`, true],
    ['lone surrogates one byte over', `${'\ud800'.repeat(166_666)}abc`, false],
  ])('measures the body in UTF-8 bytes: %s', (_, body, merged) => {
    const doc = notebook();
    expect(mergeStickyEdit(doc, { id: 'a', body, seq: 1 }) !== doc).toBe(merged);
  });

  it('replaces the body with a new edit id and marks the notebook changed', () => {
    const doc = notebook();
    const body = 'é'.repeat(250_000);
    const merged = mergeStickyEdit(doc, { id: 'a', body, seq: 3 });
    const changed = merged.notes[0];
    expect(changed.body).toBe(body);
    expect(changed.editId).not.toBe('edit-a');
    expect(changed.updatedAt).toBeGreaterThan(2);
    expect(merged.settings.pristine).toBe(false);
    expect(merged.notes[1]).toBe(doc.notes[1]);
    expect(doc.notes[0].body).toBe('old body');
  });
});

describe('the sticky edit queue', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function queueWith(fail = false) {
    const sends: [string, number][] = [];
    const queue = createStickyEditQueue(async (text, seq) => {
      sends.push([text, seq]);
      if (fail) throw new Error('refused');
    }, 150);
    return { queue, sends };
  }

  it('sends the text of every key within 150 ms of the first as one numbered send', async () => {
    const { queue, sends } = queueWith();
    queue.local('a');
    await vi.advanceTimersByTimeAsync(100);
    queue.local('ab');
    queue.local('abc');
    await vi.advanceTimersByTimeAsync(49);
    expect(sends).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sends).toEqual([['abc', 1]]);
    queue.local('abcd');
    await vi.advanceTimersByTimeAsync(150);
    expect(sends).toEqual([
      ['abc', 1],
      ['abcd', 2],
    ]);
  });

  it('takes the notebook text only with nothing pending and every send acknowledged', async () => {
    const { queue } = queueWith();
    expect(queue.remote(payload('first', 0))).toBe('first');
    queue.local('typed');
    expect(queue.pending).toBe(true);
    expect(queue.remote(payload('notebook', 0))).toBeNull();
    await queue.flush();
    queue.local('typed more');
    await queue.flush();
    // Send 2 has started: a payload that has only seen send 1 is older than the page's text.
    expect(queue.remote(payload('notebook', 1))).toBeNull();
    expect(queue.remote(payload('notebook', 2))).toBe('notebook');
  });

  it('never rejects after a failed send and keeps ignoring the notebook until a later send', async () => {
    const { queue, sends } = queueWith(true);
    queue.local('lost');
    await expect(queue.flush()).resolves.toBeUndefined();
    expect(sends).toEqual([['lost', 1]]);
    expect(queue.remote(payload('notebook', 0))).toBeNull();
    // Flushing with nothing pending answers the same settled chain and sends nothing.
    await queue.flush();
    expect(sends).toHaveLength(1);
  });

  it('runs sends one after the other', async () => {
    const order: string[] = [];
    let release: () => void = () => undefined;
    const queue = createStickyEditQueue(
      (text) =>
        new Promise<void>((done) => {
          order.push(`start ${text}`);
          release = () => {
            order.push(`end ${text}`);
            done();
          };
        }),
    );
    queue.local('one');
    void queue.flush();
    queue.local('two');
    const both = queue.flush();
    await Promise.resolve();
    expect(order).toEqual(['start one']);
    release();
    await vi.waitFor(() => expect(order).toEqual(['start one', 'end one', 'start two']));
    release();
    await both;
    expect(order.at(-1)).toBe('end two');
  });
});

describe('payloads to one sticky window', () => {
  it('holds later payloads while one is in flight and sends only the newest', async () => {
    const issued: string[] = [];
    const releases: (() => void)[] = [];
    const sender = createPayloadSender((_, sent) => {
      issued.push(sent.body);
      return new Promise((done) => releases.push(() => done(null)));
    });
    let body = 'body 1';
    const compose = () => payload(body, 0);
    sender.request('a', compose);
    body = 'body 2';
    sender.request('a', compose);
    body = 'body 3';
    sender.request('a', compose);
    // Another window's sends are not held up by this one.
    sender.request('b', () => ({ ...payload('other', 0), id: 'b' }));
    expect(issued).toEqual(['body 1', 'other']);

    releases[0]();
    await vi.waitFor(() => expect(issued).toEqual(['body 1', 'other', 'body 3']));
    releases[2]();
    await new Promise((done) => setTimeout(done, 0));
    expect(issued).toHaveLength(3);
  });

  it('goes on after a failed or throwing send', async () => {
    const issued: string[] = [];
    let calls = 0;
    const sender = createPayloadSender((_, sent) => {
      calls += 1;
      issued.push(sent.body);
      if (calls === 1) throw new Error('gone');
      return Promise.reject(new Error('refused'));
    });
    sender.request('a', () => payload('one', 0));
    sender.request('a', () => payload('two', 0));
    await vi.waitFor(() => expect(issued).toEqual(['one', 'two']));
    sender.request('a', () => payload('three', 0));
    await vi.waitFor(() => expect(issued).toEqual(['one', 'two', 'three']));
  });
});
