import { describe, expect, it } from 'vitest';
import { createNotebookBridge, createStickyBridge, titleStripOf, windowOfAddress } from './client';
import pageCommands from './commands.json';
import { channelOver, type Channel, type ShellCore } from './shell';

/** A channel that keeps each command's argument names and each event subscribed to. */
function recordingChannel() {
  const sent: Record<string, string[]> = {};
  const events: string[] = [];
  const channel: Channel = {
    invoke: async (cmd, args) => {
      sent[cmd] = Object.keys(args ?? {});
      return null;
    },
    invokeJson: async (cmd, name) => {
      sent[cmd] = [name];
      return null;
    },
    invokeLarge: async (cmd, name) => {
      sent[cmd] = name === null ? [] : [name];
      return null;
    },
    listen: (event) => {
      events.push(event);
      return () => undefined;
    },
  };
  return { channel, sent, events };
}

/** Calls every member of a bridge object, its groups' included. */
function callEveryMember(object: object): void {
  for (const value of Object.values(object)) {
    if (typeof value === 'function') value.call(object, ...Array(value.length).fill(undefined));
    else if (value && typeof value === 'object') callEveryMember(value);
  }
}

const press = (detail: number) => ({ detail }) as MouseEvent;

describe('the page API', () => {
  it('sends exactly the commands of commands.json, each with its argument names in order, and listens to exactly its events, from its own window', () => {
    const notebook = recordingChannel();
    callEveryMember(createNotebookBridge(notebook.channel));
    void titleStripOf('notebook', notebook.channel).command(press(1));
    const sticky = recordingChannel();
    callEveryMember(createStickyBridge(sticky.channel));
    void titleStripOf('sticky', sticky.channel).command(press(1));

    for (const [page, seen] of [
      [pageCommands.notebook, notebook],
      [pageCommands.sticky, sticky],
    ] as const) {
      const argNames = Object.fromEntries(Object.entries(page.commands).map(([name, args]) => [name, Object.keys(args)]));
      expect(seen.sent).toEqual(argNames);
      expect(seen.events.sort()).toEqual([...page.events].sort());
    }
  });

  it('a double press on the title strip maximizes instead of moving the window', async () => {
    const { channel, sent } = recordingChannel();
    await titleStripOf('notebook', channel).command(press(2));
    expect(Object.keys(sent)).toEqual(['window_toggle_maximize']);
  });

  it('tells the sticky-note window by its address', () => {
    expect(['?window=sticky', '?x=1&window=sticky', '', '?window=notebook', '?window=Sticky'].map(windowOfAddress)).toEqual([
      'sticky',
      'sticky',
      'notebook',
      'notebook',
      'notebook',
    ]);
  });
});

describe('the channel over the shell', () => {
  const core = (answer: () => Promise<unknown>, listen?: ShellCore['event']['listen']): ShellCore => ({
    invoke: answer,
    invokeJson: answer,
    event: { listen: listen ?? (async () => async () => undefined) },
  });

  it('rejects with an Error carrying the native text unchanged', async () => {
    const cases: [unknown, string][] = [
      ['VAULT_LOCKED', 'VAULT_LOCKED'],
      [{ message: 'Disk full.' }, 'Disk full.'],
      [42, '42'],
    ];
    for (const [value, message] of cases) {
      const channel = channelOver(core(() => Promise.reject(value)));
      await expect(channel.invoke('vault_load')).rejects.toThrow(new Error(message));
      await expect(channel.invokeJson('vault_save', 'data', '{}')).rejects.toThrow(new Error(message));
      await expect(channel.invokeLarge('vault_save', 'data', '{}')).rejects.toThrow(new Error(message));
    }
  });

  it('posts a large call where the shell offers it, and sends it as a message where not', async () => {
    const sent: string[] = [];
    const plain = core(async () => sent.push('message'));
    await channelOver(plain).invokeLarge('vault_save', 'data', '{}');
    await channelOver({ ...plain, invokeLarge: async () => sent.push('posted') }).invokeLarge('vault_save', 'data', '{}');
    // A call whose answer is large, with no argument.
    await channelOver({ ...plain, invoke: async (cmd, args) => sent.push(`${cmd} ${JSON.stringify(args)}`) }).invokeLarge(
      'vault_load',
      null,
    );
    expect(sent).toEqual(['message', 'posted', 'vault_load undefined']);

    // Bytes in pieces go as a message as the text they make, a character split between two.
    const texts: string[] = [];
    const bytes = new TextEncoder().encode('{"t":"é✓"}');
    await channelOver({ ...plain, invokeJson: async (_cmd, _name, text) => texts.push(text) }).invokeLarge('vault_save', 'data', [
      bytes.subarray(0, 7),
      bytes.subarray(7),
    ]);
    expect(texts).toEqual(['{"t":"é✓"}']);
  });

  it('delivers payloads, and an unsubscribe made before the subscription is in place still ends it', async () => {
    let deliver: (payload: unknown) => void = () => undefined;
    let made: (unlisten: () => Promise<void>) => void = () => undefined;
    let ended = 0;
    const channel = channelOver(
      core(
        async () => null,
        (_event, handler) => {
          deliver = (payload) => handler({ event: 'vault:notice', id: 1, payload });
          return new Promise((resolve) => (made = resolve));
        },
      ),
    );
    const seen: unknown[] = [];
    const stop = channel.listen('vault:notice', (payload) => seen.push(payload));
    deliver({ notices: ['kept'] });
    stop();
    made(async () => {
      ended += 1;
    });
    await Promise.resolve();
    await Promise.resolve();
    expect(seen).toEqual([{ notices: ['kept'] }]);
    expect(ended).toBe(1);
    stop();
    expect(ended).toBe(1);
  });
});
