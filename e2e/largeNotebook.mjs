// A large notebook in the real program, and typing into its source editor at a steady rate,
// for the tests and benchmarks of typing at scale.
import { setTimeout as sleep } from 'node:timers/promises';

import { waitFor } from './harness.mjs';
import { waitForWelcomeNotebook } from './pageActions.mjs';

// Saves `count` notes of about `bytes` each through the bridge, the first one selected and
// open in the source editor, reloads the page on them and, unless `focus` is false, turns
// focus mode on, so that the hidden test window's editor can take keys. Note n is "Large note
// n" and links to note n + 1 (the last to note 0). `numbers`, when given, are the `count`
// notes saved, in that order, instead of 0 to count - 1. Answers the selected note's id.
export async function openLargeNotebook(session, count, bytes = 2048, { focus = true, numbers = null } = {}) {
  await waitForWelcomeNotebook(session);
  const saved = await session.executeAsync(
    `const [count, bytes, numbers, done] = arguments;
     (async () => {
       const doc = await window.quorvale.load();
       const now = Date.now();
       const filler = 'Words that fill a note of a large notebook, line after line. ';
       const total = numbers ? Math.max(...numbers) + 1 : count;
       const notes = (numbers ?? Array.from({ length: count }, (_, i) => i)).map((n, i) => ({
         id: '00000000-0000-4000-8000-' + n.toString(16).padStart(12, '0'),
         editId: 'large-' + n, title: 'Large note ' + n, folder: 'Folder ' + (n % 12), favorite: false,
         body: ('# Large note ' + n + '\\n\\n#tag' + (n % 30) + ' [[Large note ' + ((n + 1) % total) + ']]\\n\\n' + filler.repeat(Math.ceil(bytes / filler.length))).slice(0, bytes),
         createdAt: now - i * 1000, updatedAt: now - i * 1000, deletedAt: null,
       }));
       await window.quorvale.save(JSON.stringify({ notes, settings: { ...doc.settings, selectedId: notes[0].id, view: 'write', openIn: 'last' } }));
       return notes[0].id;
     })().then((id) => done({ id }), (error) => done({ error: String(error && error.message) }));`,
    [count, bytes, numbers],
  );
  if (saved.error) throw new Error(saved.error);
  await session.refresh();
  await session.waitForBridge();
  await waitFor(
    'the large notebook in the list',
    () => session.execute(`return document.querySelectorAll('.note-card').length > 0;`),
    120000,
  );
  if (!focus) return saved.id;
  await session.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { key: '\\\\', ctrlKey: true, bubbles: true })); return true;`);
  await waitFor('the source editor', () => session.execute(`return document.querySelector('.cm-content') !== null;`), 60000);
  return saved.id;
}

// Types the text into the source editor, one character every 1000 / perSecond ms (paced
// here: the hidden window's own timers are slowed down). Answers when the last character was
// typed, with each key's main-thread time: the insertion up to the end of the first task
// after it (the render it caused).
export async function typeSteadily(session, text, perSecond = 8) {
  await session.execute(`document.querySelector('.cm-content').focus(); return true;`);
  const gap = 1000 / perSecond;
  const start = Date.now();
  const costs = [];
  for (let at = 0; at < text.length; at += 1) {
    const due = start + at * gap;
    if (Date.now() < due) await sleep(due - Date.now());
    const cost = await session.executeAsync(
      `const [key, done] = arguments;
       const start = performance.now();
       document.execCommand('insertText', false, key);
       const channel = new MessageChannel();
       channel.port1.onmessage = () => done(performance.now() - start);
       channel.port2.postMessage(null);`,
      [text[at]],
    );
    costs.push(cost);
  }
  return { lastKeyAt: Date.now(), costs };
}
