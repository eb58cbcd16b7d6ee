// The source editor's Markdown language, whose parser leaves a text too complex to parse in
// good time unparsed: the Markdown grammar's cost grows faster than the text with nested
// containers and delimiter runs, and one step of it (a whole paragraph) cannot be cut short,
// so such a note would hold the page however the editor spreads its parsing over time. The
// text then shows plain, and is highlighted again once it is simple enough.

import { markdown } from '@codemirror/lang-markdown';
import { Language, LanguageSupport } from '@codemirror/language';
import { Parser, Tree, type Input, type PartialParse, type TreeFragment } from '@lezer/common';
import { tooComplexToParse } from '../lib/markdownComplexity';

type Grammar = Parser & { hasWrappers(): boolean };

/**
 * Characters parsed afresh (not reused from the last tree) that may pass unchecked after a
 * text found simple: a keystroke in a long note does not read the whole note again, while a
 * paste, or as much typing, does.
 */
const UNCHECKED_CHARACTERS = 2_000;

class BoundedParser extends Parser {
  /** The grammar's top node, for the empty tree of an unparsed text. */
  private readonly top: Tree['type'];
  /** Whether the text was simple when last checked, and what was parsed afresh since. */
  private simple = false;
  private unchecked = 0;

  constructor(private readonly inner: Grammar) {
    super();
    this.top = inner.parse('').type;
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    const reused = fragments.reduce((sum, fragment) => sum + fragment.to - fragment.from, 0);
    this.unchecked += Math.max(0, input.length - reused);
    const wasSimple = this.simple;
    if (!this.simple || this.unchecked > UNCHECKED_CHARACTERS) {
      this.simple = !tooComplexToParse(input.read(0, input.length));
      this.unchecked = 0;
    }
    // The empty tree of a text left unparsed has nothing to reuse.
    if (this.simple) return this.inner.createParse(input, wasSimple ? fragments : [], ranges);
    const tree = new Tree(this.top, [], [], input.length);
    return { advance: () => tree, parsedPos: input.length, stopAt() {}, stoppedAt: null };
  }

  hasWrappers(): boolean {
    return this.inner.hasWrappers();
  }
}

/** Markdown support with its default options, its parser bounded as above. */
export function boundedMarkdown(): LanguageSupport {
  const support = markdown();
  const { language } = support;
  return new LanguageSupport(
    new Language(language.data, new BoundedParser(language.parser as Grammar), [], language.name),
    support.support,
  );
}
