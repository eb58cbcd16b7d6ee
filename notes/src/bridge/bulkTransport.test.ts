import { afterEach, describe, expect, it, vi } from 'vitest';
import { notebookTransfer } from './bulkTransport';

type Core = { invokeLarge?: (cmd: string, name: string | null, text?: string) => Promise<unknown> };
const global = globalThis as { __VELLUMRY__?: Core };

afterEach(() => {
  delete global.__VELLUMRY__;
});

describe('notebookTransfer', () => {
  it('is absent where the shell offers no large calls', () => {
    expect(notebookTransfer()).toBeNull();
    global.__VELLUMRY__ = {};
    expect(notebookTransfer()).toBeNull();
  });

  it('sends the document text as the save argument', async () => {
    const invokeLarge = vi.fn(async () => null);
    global.__VELLUMRY__ = { invokeLarge };
    await expect(notebookTransfer()?.save('{"notes":[],"settings":{}}')).resolves.toBeNull();
    expect(invokeLarge.mock.calls).toEqual([['vault_save', 'data', '{"notes":[],"settings":{}}']]);
  });

  it.each([
    ['a native sentence', 'Disk full.', 'Disk full.'],
    ['an object with a message', { message: 'Invalid notebook.' }, 'Invalid notebook.'],
    ['an Error', new Error('The native bridge is not available.'), 'The native bridge is not available.'],
  ])('rejects with an Error holding the text of %s', async (_what, value, text) => {
    global.__VELLUMRY__ = { invokeLarge: () => Promise.reject(value) };
    const failed = notebookTransfer()?.save('{}');
    await expect(failed).rejects.toBeInstanceOf(Error);
    await expect(failed).rejects.toThrow(text);
  });
});
