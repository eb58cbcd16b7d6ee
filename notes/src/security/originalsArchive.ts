// The readable originals that encryption archived, as one ZIP whose member names can never
// climb out of their folder or collide.

import { zipSync, type Zippable } from 'fflate';
import type { ArchiveEntry } from '../bridge/types';

export function originalsMemberName(path: string, index: number): string {
  const segments = path
    .replace(/\\/g, '/')
    .split('/')
    // eslint-disable-next-line no-control-regex
    .map((segment) => (segment === '..' || segment === '.' ? '_' : segment.replace(/[<>:"|?*\u0000-\u001f]/g, '-')));
  return `${index}/${segments.join('/')}`;
}

function base64Bytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function originalsArchive(entries: readonly ArchiveEntry[]): Uint8Array {
  const members: Zippable = {};
  entries.forEach((entry, i) => {
    members[originalsMemberName(entry.path, i + 1)] = base64Bytes(entry.bytes);
  });
  return zipSync(members);
}
