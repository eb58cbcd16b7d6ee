// Texts the page shows or writes: a safe download name, a day relative to today and a time of day.

export const DAY_MS = 86_400_000;

export function safeFileName(text: string): string {
  // Control characters and the characters that file systems refuse become dashes.
  // eslint-disable-next-line no-control-regex
  const cleaned = text.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '-').replace(/[. ]+$/, '');
  let cut = cleaned.slice(0, 100);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut === '' ? 'Untitled' : cut;
}

export function relativeDay(time: number, now: number = Date.now()): string {
  const days = Math.floor((now - time) / DAY_MS);
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  return new Date(time).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

/** A time later today or tomorrow, as the user's clock shows it. */
export function clockTime(at: number): string {
  return new Date(at).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}
