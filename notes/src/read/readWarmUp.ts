// A worker that waits for a long note first reads a short sample of the Markdown notes hold:
// the parser's code is then compiled and optimised before the note's first stretches, which
// would otherwise read at a fraction of the speed of the later ones.

import { readTree } from './readTree';
import { stretchHtml } from './stretchHtml';

const SAMPLE = `# A heading

Some *emphasis*, **strong** and \`code\` words, a [[Wiki link|link]], a #tag, ~~struck~~ and
[a site](https://example.org/page "Title") with www.example.com and someone@example.com.

- [ ] a task
- [x] a done task
  - a nested item
1. first
2. second

> [!note] A callout
> with a second line

> A quote with *emphasis*.

| Column | Other |
| :----- | ----: |
| cell   | \`2\`   |

\`\`\`js
const x = 1;
\`\`\`

    indented code

Text with a footnote[^1] and <span>inline HTML</span>.

[^1]: The footnote.

---
`;

/** Reads the sample a few times, about as much text as the first stretches of a long note. */
export function warmUp(): void {
  const text = SAMPLE.repeat(4);
  for (let round = 0; round < 10; round += 1) {
    const { tree } = readTree(text);
    stretchHtml(tree, text, 0);
  }
}
