import { describe, expect, it } from 'vitest';
import { isValidNote } from './normalise';
import { ID, note } from './noteFixture.test-support';
import { noteFromMarkdown, noteToMarkdown } from './noteMarkdown';

describe('note files', () => {
  const bodies = ['plain', '\n\nstarts with line breaks', 'a\n---\nb\n---\n', '', 'é “quotes” \\ "x"'];
  it.each(bodies)('round trip keeps title, folder, favourite and body %j', (body) => {
    const original = note({ title: 'Title "q" ü', folder: 'A/B', favorite: true, body });
    const text = noteToMarkdown(original);
    for (const variant of [text, text.replace(/\n/g, '\r\n')]) {
      const back = noteFromMarkdown('ignored.md', variant);
      expect(back).toMatchObject({ title: original.title, folder: 'A/B', favorite: true });
      expect(back.body).toBe(variant === text ? body : body.replace(/\n/g, '\r\n'));
      expect(back.id).not.toBe(original.id);
    }
  });

  it('writes the exact header', () => {
    const text = noteToMarkdown(note({ title: 'Ünï "x"', createdAt: Date.UTC(2024, 0, 2, 3, 4, 5, 6) }));
    expect(text).toBe(
      `---\nquorvale-id: ${ID}\nquorvale-title: "Ünï \\"x\\""\nquorvale-folder: "Notes"\nfavorite: false\ncreated: 2024-01-02T03:04:05.006Z\n---\n\n`,
    );
  });

  it.each<[string, string, object]>([
    ['Projects/Plans/Trip.MD', 'x', { title: 'Trip', folder: 'Projects/Plans', body: 'x' }],
    ['Trip.md', 'x', { title: 'Trip', folder: 'Notes' }],
    ['a\\b\\c.md', '', { title: 'c', folder: 'a/b' }],
    ['.md', '', { title: 'Untitled', folder: 'Notes' }],
    ['x.md', '---\ntitle: other\n---\nbody', { title: 'x', body: '---\ntitle: other\n---\nbody', favorite: false }],
    [
      'x.md',
      '---\nquorvale-id: 1\nquorvale-title: \nfavorite: true \n---\nbody',
      { title: 'Untitled', folder: 'Notes', favorite: false, body: 'body' },
    ],
    ['x.md', '---\nquorvale-id: 1\nquorvale-title: not json\n---\n\n\n\nbody', { title: 'not json', body: '\n\nbody' }],
    ['x.md', `---\nquorvale-id: 1\nquorvale-title: ${JSON.stringify('t'.repeat(300))}\n---\n`, { title: 't'.repeat(200) }],
  ])('noteFromMarkdown(%j, %j)', (path, text, expected) => {
    const result = noteFromMarkdown(path, text);
    expect(result).toMatchObject(expected);
    expect(isValidNote(result)).toBe(true);
  });
});
