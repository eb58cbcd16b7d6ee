// A note as a Markdown file with front matter, and a Markdown file read back as a note.

import { cutUnits } from '../lib/cutUnits';
import { noteFolderName } from './folders';
import { MAX_FOLDER, MAX_TITLE } from './limits';
import { newNote } from './noteEdits';
import type { Note } from './types';

export function noteToMarkdown(note: Note): string {
  return [
    '---',
    `quorvale-id: ${note.id}`,
    `quorvale-title: ${JSON.stringify(note.title)}`,
    `quorvale-folder: ${JSON.stringify(note.folder)}`,
    `favorite: ${note.favorite ? 'true' : 'false'}`,
    `created: ${new Date(note.createdAt).toISOString()}`,
    '---',
    '',
    note.body,
  ].join('\n');
}

const FRONT_MATTER = /^---\r?\n([\s\S]*?)\r?\n---(?:\r?\n|$)(?:\r?\n)?/;

function headerValue(lines: readonly string[], key: string): string {
  const prefix = `${key}: `;
  const line = lines.find((candidate) => candidate.startsWith(prefix) && candidate.length > prefix.length);
  if (line === undefined) return '';
  const raw = line.slice(prefix.length);
  try {
    const parsed: unknown = JSON.parse(raw);
    return typeof parsed === 'string' ? parsed : raw;
  } catch {
    return raw;
  }
}

export function noteFromMarkdown(path: string, text: string): Note {
  const match = FRONT_MATTER.exec(text);
  const lines = match ? match[1].split(/\r?\n/) : [];
  let title: string;
  let folder: string;
  let body: string;
  let favorite = false;
  if (match && lines.some((line) => line.startsWith('quorvale-id:'))) {
    body = text.slice(match[0].length);
    title = headerValue(lines, 'quorvale-title');
    folder = headerValue(lines, 'quorvale-folder');
    favorite = lines.includes('favorite: true');
  } else {
    body = text;
    const parts = path
      .replace(/\\/g, '/')
      .split('/')
      .filter((part) => part !== '');
    title = (parts.pop() ?? '').replace(/\.(?:md|markdown)$/i, '');
    folder = parts.join('/');
  }
  const note = newNote(cutUnits(title || 'Untitled', MAX_TITLE), cutUnits(noteFolderName(folder) || 'Notes', MAX_FOLDER), body);
  note.favorite = favorite;
  return note;
}
