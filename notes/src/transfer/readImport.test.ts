import { deflateSync, strToU8, zipSync } from 'fflate';
import { crc32 } from './crc32';
import { describe, expect, it } from 'vitest';
import { buildImport, importSummary } from './buildImport';
import type { Note } from '../model/types';
import { entryName } from './zipDirectory';
import { MAX_ZIP_BYTES, readImportFiles, readImportZip, readZipBytes, ZIP_TOO_LARGE, ZIP_UNREADABLE, type PickedFile } from './readImport';

function picked(path: string, size: number, relative = ''): PickedFile {
  return {
    name: path.split('/').pop() ?? path,
    size,
    webkitRelativePath: relative,
    text: () => (path.endsWith('.md') ? Promise.resolve('x'.repeat(size)) : Promise.reject(new Error(`read ${path}`))),
  };
}

describe('readImportFiles', () => {
  it('reads Markdown in picker order until the budget is spent, marking what the budget left; others are never read', async () => {
    const files = [
      picked('a.md', 60, 'Vault/a.md'),
      picked('.obsidian/app.md', 10, 'Vault/.obsidian/app.md'),
      picked('photo.png', 5),
      picked('big.md', 500_001),
      picked('b.md', 60),
      picked('c.md', 60),
    ];
    const read = await readImportFiles(files, 130);
    expect(read.map((file) => [file.path, file.text?.length ?? null, file.skip])).toEqual([
      ['Vault/a.md', 60, undefined],
      ['Vault/.obsidian/app.md', null, undefined],
      ['photo.png', null, undefined],
      ['big.md', null, undefined],
      ['b.md', 60, undefined],
      ['c.md', null, 'budget'],
    ]);
  });
});

// Raw ZIP records, for archives no well-behaved writer makes.
function u16(value: number) {
  return [value & 0xff, (value >> 8) & 0xff];
}
function u32(value: number) {
  return [value & 0xff, (value >> 8) & 0xff, (value >> 16) & 0xff, (value >>> 24) & 0xff];
}
interface RawEntry {
  name: string | Uint8Array;
  flags?: number;
  /** "Version made by": its high byte is the host system (3: Unix). */
  madeBy?: number;
  external?: number;
  method?: number;
  crc?: number;
  compressed: number;
  size: number;
  offset: number;
}
const nameBytes = (name: string | Uint8Array) => (typeof name === 'string' ? strToU8(name) : name);
function local(name: string | Uint8Array, data: Uint8Array, flags = 0): number[] {
  const n = nameBytes(name);
  return [
    ...u32(0x04034b50),
    ...u16(20),
    ...u16(flags),
    ...u16(0),
    ...u32(0),
    ...u32(0),
    ...u32(data.length),
    ...u32(data.length),
    ...u16(n.length),
    ...u16(0),
    ...n,
    ...data,
  ];
}
function central(entry: RawEntry): number[] {
  const n = nameBytes(entry.name);
  return [
    ...u32(0x02014b50),
    ...u16(entry.madeBy ?? 20),
    ...u16(20),
    ...u16(entry.flags ?? 0),
    ...u16(entry.method ?? 0),
    ...u32(0),
    ...u32(entry.crc ?? 0),
    ...u32(entry.compressed),
    ...u32(entry.size),
    ...u16(n.length),
    ...u16(0),
    ...u16(0),
    ...u16(0),
    ...u16(0),
    ...u32(entry.external ?? 0),
    ...u32(entry.offset),
    ...n,
  ];
}
function endRecord(count: number, directorySize: number, directoryOffset: number, commentLength: number): number[] {
  return [
    ...u32(0x06054b50),
    ...u16(0),
    ...u16(0),
    ...u16(count),
    ...u16(count),
    ...u32(directorySize),
    ...u32(directoryOffset),
    ...u16(commentLength),
  ];
}
function archive(locals: number[], entries: RawEntry[], count = entries.length, comment: number[] = []): Uint8Array {
  const directory = entries.flatMap(central);
  const end = endRecord(count, directory.length, locals.length, comment.length);
  return new Uint8Array([...locals, ...directory, ...end, ...comment]);
}

describe('readImportZip', () => {
  it('lists entries it does not unpack first, then the Markdown it unpacked, within the budget', () => {
    const data = zipSync({
      'Vault/': new Uint8Array(0),
      'Vault/Ideas/Plan.md': strToU8('plan'),
      'Vault/.obsidian/app.md': strToU8('{}'),
      '__MACOSX/Vault/._Plan.md': strToU8('junk'),
      'Vault/image.png': new Uint8Array(10),
      'Vault/Big.md': strToU8('b'.repeat(500_001)),
      'Vault/Second.md': strToU8('s'.repeat(40)),
      'Vault/Third.md': strToU8('t'.repeat(40)),
    });
    const read = readZipBytes(data, 83);
    expect(read.map((file) => [file.path, file.size, file.text])).toEqual([
      ['Vault/.obsidian/app.md', 2, null],
      ['__MACOSX/Vault/._Plan.md', 4, null],
      ['Vault/image.png', 10, null],
      ['Vault/Big.md', 500_001, null],
      ['Vault/Third.md', 40, null],
      ['Vault/Ideas/Plan.md', 4, 'plan'],
      ['Vault/Second.md', 40, 's'.repeat(40)],
    ]);
  });

  it('refuses an archive over 300 MB by its size, before reading it', async () => {
    const huge = { size: MAX_ZIP_BYTES + 1, arrayBuffer: () => Promise.reject(new Error('read')) } as unknown as Blob;
    await expect(readImportZip(huge)).rejects.toThrow(ZIP_TOO_LARGE);
  });

  const payload = strToU8('x'.repeat(1_000));
  const crafted: { name: string; data: Uint8Array; detail: string }[] = [
    {
      name: 'directory records that all point at one stored record and understate its size',
      data: archive(
        local('a.md', payload),
        Array.from({ length: 40 }, (_, i) => ({ name: `n${i}.md`, compressed: 1_000, size: 1, offset: 0 })),
      ),
      detail: ' The entries “n0.md” and “n1.md” share the same data.',
    },
    {
      name: 'an end record claiming 65,535 entries',
      data: archive(local('a.md', payload), [{ name: 'a.md', compressed: 1_000, size: 1_000, offset: 0 }], 65_535),
      detail: '',
    },
    {
      name: 'a record whose data runs past the end of the archive',
      data: archive(local('a.md', payload), [{ name: 'a.md', compressed: 100_000, size: 1_000, offset: 0 }]),
      detail: ' The entry “a.md” is damaged.',
    },
    {
      name: 'a stored entry flagged as encrypted',
      data: archive(local('a.md', payload, 1), [{ name: 'a.md', flags: 1, compressed: 1_000, size: 1_000, offset: 0 }]),
      detail: ' The entry “a.md” is encrypted.',
    },
    {
      name: 'a deflated entry larger than any encoder makes for its size',
      data: archive(local('a.md', payload), [{ name: 'a.md', method: 8, compressed: 1_000, size: 1, offset: 0 }]),
      detail: ' The entry “a.md” is damaged.',
    },
    {
      name: 'an entry packed with a method other than stored or deflate',
      data: archive(local('a.md', payload), [{ name: 'a.md', method: 14, crc: crc32(payload), compressed: 1_000, size: 1_000, offset: 0 }]),
      detail: ' The entry “a.md” uses a compression method that cannot be read.',
    },
    { name: 'bytes that are no ZIP at all', data: strToU8('not a zip'), detail: '' },
  ];
  it.each(crafted)('refuses $name, naming the entry when one is at fault', ({ data, detail }) => {
    expect(() => readZipBytes(data)).toThrow(new Error(ZIP_UNREADABLE + detail));
  });

  // Entries whose data is not exactly what they declare. The CRC-32 given is the one a
  // forger would pick: that of the bytes a reader stopping at the declared size would keep.
  const zeros = new Uint8Array(2_000_000);
  const shortText = strToU8('y'.repeat(999));
  const lying: { name: string; packed: Uint8Array; method: number; crc: number; size: number }[] = [
    {
      name: 'declares 1,000 bytes and inflates to 2 MB',
      packed: deflateSync(zeros),
      method: 8,
      crc: crc32(zeros.subarray(0, 1_000)),
      size: 1_000,
    },
    { name: 'declares 1,000 bytes and inflates to 999', packed: deflateSync(shortText), method: 8, crc: crc32(shortText), size: 1_000 },
    { name: 'is deflated with a wrong stored CRC-32', packed: deflateSync(payload), method: 8, crc: crc32(payload) ^ 1, size: 1_000 },
    { name: 'is stored with a wrong stored CRC-32', packed: payload, method: 0, crc: crc32(payload) ^ 0x80000000, size: 1_000 },
  ];
  it.each(lying)('refuses the whole archive when an entry $name', ({ packed, method, crc, size }) => {
    const good = strToU8('kept?');
    const locals = [...local('good.md', good), ...local('a.md', packed)];
    const data = archive(locals, [
      { name: 'good.md', crc: crc32(good), compressed: good.length, size: good.length, offset: 0 },
      { name: 'a.md', method, crc, compressed: packed.length, size, offset: 30 + 7 + good.length },
    ]);
    expect(() => readZipBytes(data)).toThrow(ZIP_UNREADABLE);
  });

  it('reads an entry that is exactly what it declares', () => {
    const packed = deflateSync(payload);
    const data = archive(local('a.md', packed), [
      { name: 'a.md', method: 8, crc: crc32(payload), compressed: packed.length, size: 1_000, offset: 0 },
    ]);
    expect(readZipBytes(data)).toEqual([{ path: 'a.md', size: 1_000, text: 'x'.repeat(1_000) }]);
  });
});

// Sound stored entries laid out one after another, with the directory records given by `records`
// (by default one per entry): records may repeat or point anywhere.
function storedZip(
  entries: [string | Uint8Array, string, Partial<RawEntry>?][],
  records?: (layout: RawEntry[]) => RawEntry[],
  comment: number[] = [],
): Uint8Array {
  const locals: number[] = [];
  const layout = entries.map(([name, text, more]): RawEntry => {
    const bytes = strToU8(text);
    const offset = locals.length;
    locals.push(...local(name, bytes));
    return { name, crc: crc32(bytes), compressed: bytes.length, size: bytes.length, offset, ...more };
  });
  return archive(locals, records ? records(layout) : layout, undefined, comment);
}

const UNIX = 3 << 8;
const fakeEnd = (offset = 0) => endRecord(0, 0, offset, 0);

describe('a ZIP from its bytes to the summary', () => {
  const text = 'A note of forty bytes, give or take a few'.slice(0, 40);
  const cases: { name: string; data: Uint8Array; budget?: number; outcome: string; bodies?: string[]; titles?: string[] }[] = [
    {
      name: 'a name without the UTF-8 flag is read as UTF-8 when it is valid UTF-8, else as code page 437',
      data: storedZip([
        ['Café.md', 'utf-8 unflagged'],
        [new Uint8Array([...strToU8('Caf'), 0x8a, ...strToU8('.md')]), 'code page 437'],
        ['Ünïcode.md', 'utf-8 flagged', { flags: 0x0800 }],
        [new Uint8Array([...strToU8('Gr'), 0x81, 0xe1, ...strToU8('e.md')]), 'Grüße in code page 437'],
      ]),
      outcome: 'Imported 4 notes.',
      titles: ['Café', 'Cafè', 'Ünïcode', 'Grüße'],
    },
    {
      name: 'a name holding NUL or other control characters gives a title without them',
      data: storedZip([['Plan\u0000for\tnow.md', 'body']]),
      outcome: 'Imported 1 note.',
      titles: ['Plan for now'],
    },
    {
      name: 'a symbolic link stored by a Unix archiver is skipped and reported',
      data: storedZip([
        ['link.md', '/etc/passwd', { madeBy: UNIX | 30, external: (0o120777 << 16) >>> 0 }],
        ['file.md', 'a note', { madeBy: UNIX | 30, external: (0o100644 << 16) >>> 0 }],
        ['dos.md', 'from elsewhere', { madeBy: 20, external: (0o120777 << 16) >>> 0 }],
      ]),
      outcome: 'Imported 2 notes. Skipped 1 symbolic link (a link is not a note).',
      bodies: ['a note', 'from elsewhere'],
    },
    {
      name: 'Markdown under dot-folders is reported as hidden; a Mac’s copies of files are not',
      data: storedZip([
        ['.quorvale/a.md', 'one'],
        ['x/.quorvale/b.md', 'two'],
        ['.quorvale/settings.json', '{}'],
        ['__MACOSX/._c.md', 'junk'],
        ['x/._d.md', 'junk'],
      ]),
      outcome: 'No new notes were imported. Skipped 2 notes in a hidden folder or file (a name starting with “.”).',
    },
    {
      name: 'a comment that ends in an end record of no entries is the comment of the real one',
      data: storedZip(
        [
          ['a.md', 'one'],
          ['b.md', 'two'],
        ],
        undefined,
        [...strToU8('made by hand '), ...fakeEnd()],
      ),
      outcome: 'Imported 2 notes.',
      bodies: ['one', 'two'],
    },
    {
      name: 'a comment that is a whole end record pointing at itself is the comment too',
      data: (() => {
        const plain = storedZip([['a.md', 'one']]);
        return storedZip([['a.md', 'one']], undefined, fakeEnd(plain.length));
      })(),
      outcome: 'Imported 1 note.',
      bodies: ['one'],
    },
    {
      name: 'many directory records naming one sound entry are refused',
      data: storedZip([['a.md', text]], ([entry]) => Array.from({ length: 2_000 }, (_, i) => ({ ...entry, name: `n${i}.md` }))),
      outcome: `${ZIP_UNREADABLE} The entries “n0.md” and “n1.md” share the same data.`,
    },
    {
      name: 'a record whose data reaches into the next entry is refused',
      data: storedZip(
        [
          ['a.md', text],
          ['b.md', text],
        ],
        ([a, b]) => [{ ...a, compressed: a.compressed + 30, size: a.compressed + 30 }, b],
      ),
      outcome: `${ZIP_UNREADABLE} The entries “a.md” and “b.md” share the same data.`,
    },
    {
      name: 'of two entries with one name the later is imported and the earlier reported',
      data: storedZip([
        ['Plan.md', 'first draft'],
        ['Plan.md', 'second draft'],
        ['Other.md', 'other'],
      ]),
      outcome: 'Imported 2 notes. Skipped 1 replaced by a later file of the same name in the ZIP.',
      bodies: ['second draft', 'other'],
    },
    {
      name: 'Markdown past the budget of one import is reported as such, not as too large for a note',
      data: storedZip(['a', 'b', 'c'].map((name) => [`${name}.md`, text])),
      budget: 2 * text.length,
      outcome: 'Imported 2 notes. Skipped 1 past the 200 MB limit of Markdown in one import.',
    },
    {
      name: 'paths that climb out of the archive are reported',
      data: storedZip([
        ['../escape.md', 'one'],
        ['Notes\\..\\..\\up.md', 'two'],
        ['kept.md', 'three'],
      ]),
      outcome: 'Imported 1 note. Skipped 2 whose path leads outside the ZIP ("../").',
      bodies: ['three'],
    },
  ];

  it.each(cases)('$name', ({ data, budget, outcome, bodies, titles }) => {
    let summary: string;
    let made: Note[] = [];
    try {
      const result = buildImport(readZipBytes(data, budget), []);
      summary = importSummary(result);
      made = result.notes;
    } catch (error) {
      summary = (error as Error).message;
    }
    expect(summary).toBe(outcome);
    if (bodies) expect(made.map((note) => note.body)).toEqual(bodies);
    if (titles) expect(made.map((note) => note.title)).toEqual(titles);
  });

  it('reads code page 437 whole: every byte from 0x80 up is one character', () => {
    const high = Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i);
    const name = entryName(high);
    expect([...name]).toHaveLength(128);
    expect(name.slice(0, 3) + name.slice(-2)).toBe('Çüé■\u00a0');
  });
});
