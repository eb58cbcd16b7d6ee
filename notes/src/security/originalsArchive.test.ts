import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { originalsArchive, originalsMemberName } from './originalsArchive';

describe('migration originals', () => {
  it.each([
    ['Ideas/Plan.md', 1, '1/Ideas/Plan.md'],
    ['../outside.md', 2, '2/_/outside.md'],
    ['./a/../b.md', 3, '3/_/a/_/b.md'],
    ['Notes\\Win.md', 4, '4/Notes/Win.md'],
    ['a<b>c:d"e|f?g*.md', 5, '5/a-b-c-d-e-f-g-.md'],
    ['tab\there\u0001.md', 6, '6/tab-here-.md'],
  ])('%s as entry %i is stored as %s', (path, index, name) => {
    expect(originalsMemberName(path, index)).toBe(name);
  });

  it('numbers members so that equal paths never collide', () => {
    const bytes = btoa('hello');
    const members = unzipSync(
      originalsArchive([
        { path: 'Same.md', digest: '', bytes },
        { path: 'Same.md', digest: '', bytes: btoa('other') },
      ]),
    );
    expect(Object.keys(members)).toEqual(['1/Same.md', '2/Same.md']);
    expect(new TextDecoder().decode(members['2/Same.md'])).toBe('other');
  });
});
