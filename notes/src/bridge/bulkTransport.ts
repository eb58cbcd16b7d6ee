// The call that carries a whole notebook to the native side: a save's document text. The
// shell's core offers `invokeLarge` in the notebook window, which posts such a call to the
// page's own scheme (faster than the message channel at thousands of notes) and sends it as
// a message where it cannot. Without it (an older shell, the tests' fake bridges) the store
// uses the bridge object as before. A load's answer comes back faster as a message's reply.

/** The large calls of the core, as `window.__VELLUMRY__` offers them. */
interface LargeCallCore {
  invokeLarge(cmd: string, name: string | null, text?: string): Promise<unknown>;
}

export interface NotebookTransfer {
  /** `vault_save` with the document already written as JSON text. */
  save(documentText: string): Promise<unknown>;
}

/** The core rejects with the native side's value; the store's callers expect an Error with its text. */
function toError(value: unknown): Error {
  if (value instanceof Error) return value;
  if (typeof value === 'string') return new Error(value);
  if (typeof value === 'object' && value !== null && 'message' in value) return new Error(String(value.message));
  return new Error(String(value));
}

function core(): LargeCallCore | null {
  const found = (globalThis as { __VELLUMRY__?: Partial<LargeCallCore> }).__VELLUMRY__;
  return typeof found?.invokeLarge === 'function' ? (found as LargeCallCore) : null;
}

/** The transfer the shell offers in this window, or null where it offers none. */
export function notebookTransfer(): NotebookTransfer | null {
  const large = core();
  if (!large) return null;
  return {
    save: (documentText) =>
      large.invokeLarge('vault_save', 'data', documentText).catch((value: unknown) => {
        throw toError(value);
      }),
  };
}
