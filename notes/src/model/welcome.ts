// The first-run notebook: six short notes that show what the notebook can do.

import { newNote } from './noteEdits';
import { defaultSettings } from './settings';
import type { NotebookDocument } from './types';

const DAY = 86_400_000;
const STEP = 240_000;

const WELCOME: ReadonlyArray<{ title: string; folder: string; favorite: boolean; body: string }> = [
  {
    title: 'A little space for big ideas',
    folder: 'Getting started',
    favorite: true,
    body: `> Your thoughts deserve a place to land.

Welcome to **Vellumry**, a calm little notebook for the ideas you don’t want to lose. Everything you write stays on this device, in plain Markdown files that belong to you.

## Make yourself at home

Here are a few small steps to get comfortable:

- [x] Find a little space to think
- [ ] Write down something worth remembering
- [ ] Connect two ideas with a [[Making connections|note link]]
- [ ] Set up [[Your notes, everywhere|free sync]]

## A few things you can do

**Write your way.** Read a note in the calm reading view, or switch to Markdown when you want every detail. It all works offline.

**Follow a thought.** Type \`[[\` to link one note to another. Backlinks show you where an idea came from.

**Keep it yours.** Import the Markdown you already have, and export your whole notebook whenever you like.

---

A small beginning is still a beginning.

#getting-started #ideas`,
  },
  {
    title: 'Making connections',
    folder: 'Getting started',
    favorite: false,
    body: `## Ideas are better together

Type \`[[\` and start writing a title to link to another note. To show different words, write \`[[Note title|label]]\`.

Every note you link to appears in the **Connections** panel, along with the notes that lead back here. Try it: this note links back to [[A little space for big ideas]].

## A place for the unexpected

Some of the best ideas turn up sideways. Give them a home in the [[Idea garden]] and see what grows.

#writing #ideas`,
  },
  {
    title: 'Your notes, everywhere',
    folder: 'Getting started',
    favorite: false,
    body: `## Pick up where you left off

Free sync keeps your notebook together on the desktop and on the web. Choose **Sync** to create an encrypted sync vault, and keep the connection kit it gives you somewhere private: it is the key to your notes.

Notes are encrypted on this device before they leave it. You can keep writing offline; changes catch up when you’re back online, and if two devices edit the same note, both versions are kept as conflict copies.

## Keep a copy

Use **Export notebook** in Settings to save everything as Markdown. The desktop app also keeps each note as a Markdown file in its notebook folder, so your words are always within reach.

#sync #getting-started`,
  },
  {
    title: 'Idea garden',
    folder: 'Personal',
    favorite: false,
    body: `## A place to let things grow

- A question you keep coming back to
- Something you noticed on a walk
- A half-formed plan worth another look

## What’s taking root?

Plant a thought here, then link it somewhere it belongs. [[Making connections]] shows how.

#ideas #personal`,
  },
  {
    title: 'Reading list',
    folder: 'Personal',
    favorite: false,
    body: `## On the nightstand

- [ ] A book someone recommended twice
- [ ] The essay you saved for a quiet evening
- [ ] Something just for fun

## Something to remember

> Read what you love until you love to read.

#reading #personal`,
  },
  {
    title: 'Vellumry',
    folder: 'Projects',
    favorite: true,
    body: `## A home for your thoughts

A small project to keep ideas close and easy to find.

### What matters

- Writing should feel light
- Notes stay readable, anywhere
- Ideas connect to each other
- Everything stays yours

### First steps

- [x] Give it a name
- [x] Make room for the first idea
- [ ] Take it for a spin

Related: [[Idea garden]] · [[Your notes, everywhere]]

#projects #ideas`,
  },
];

export function welcomeNotebook(): NotebookDocument {
  const now = Date.now();
  const notes = WELCOME.map((entry, index) => {
    const note = newNote(entry.title, entry.folder, entry.body);
    note.favorite = entry.favorite;
    note.updatedAt = now - index * STEP;
    note.createdAt = now - (index + 1) * DAY;
    return note;
  });
  return { notes, settings: { ...defaultSettings(), selectedId: notes[0].id } };
}
