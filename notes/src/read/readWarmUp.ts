// A worker that waits for a long note first reads a short sample of the Markdown notes hold:
// the parser's code is then compiled before the note's first stretches, which would otherwise
// read several times more slowly than the later ones.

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

/** Reads the sample once: enough to compile the parser's code, little enough to keep the waiting worker small. */
export function warmUp(): void {
  stretchHtml(readTree(SAMPLE).tree, SAMPLE, 0);
}
