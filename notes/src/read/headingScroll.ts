// Scrolls to a heading of the shown note by its slug. The read view shows a long note's later
// stretches a moment after it opens (and its first a moment after the view is chosen), so a
// heading not shown yet is scrolled to once it is.

const SHOWN_WHOLE = '.prose[data-shown="all"]';

function scrollTo(slug: string): boolean {
  const heading = document.getElementById(slug);
  if (!heading) return false;
  // Smoothly only within the first stretch: further on, the stretches passed on the way are
  // laid out only as they come near, and a smooth scroll keeps aiming at their estimated heights.
  const stretch = heading.closest('.read-stretch');
  const near = !stretch || stretch === stretch.parentElement?.firstElementChild;
  heading.scrollIntoView({ behavior: near ? 'smooth' : 'instant' });
  return true;
}

export function scrollToHeading(slug: string): void {
  if (scrollTo(slug)) return;
  const content = document.querySelector('.document-content');
  if (!content || content.querySelector(SHOWN_WHOLE)) return;
  // Ends when the heading arrives or the note is shown whole; a note closed meanwhile takes
  // the observer with it.
  const observer = new MutationObserver(() => {
    if (scrollTo(slug) || content.querySelector(SHOWN_WHOLE)) observer.disconnect();
  });
  observer.observe(content, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-shown'] });
}
