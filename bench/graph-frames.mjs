#!/usr/bin/env node
// Graph frame benchmark: with a notebook of 10,000 linked and tagged notes, how long the
// page's main thread is busy per frame while the graph's layout settles (target: a median of
// at most half a 16.7 ms frame). Runs the built page (desktop-dist) in headless Chromium with
// a fake bridge, opens the graph with Ctrl+G and records a trace. Prints figures only.
//
// A frame is the time between two animation-frame callbacks of a probe started once the graph
// shows; its busy time is how much of that time the renderer's main thread spent inside
// top-level tasks (the trace's toplevel RunTask slices, overlaps merged). That covers the
// page's scripts, style, layout, painting and garbage collection on that thread, but not the
// layout worker or the compositor, which run on threads of their own.
//
//   node bench/graph-frames.mjs [--frames N]

import { ensureBuilt, generatedNotebook, installBridge, median, withBrowser } from './browser-page.mjs';

const NOTES = 10_000;
const FRAME_MS = 1000 / 60;
const framesArg = process.argv.indexOf('--frames');
const FRAMES = framesArg > 0 ? Math.max(10, Number(process.argv[framesArg + 1]) || 240) : 240;
const MARK = 'vellumry-graph-frame';

ensureBuilt();

/** Merged [start, end] intervals of the given slices, in trace microseconds. */
function mergedIntervals(slices) {
  const sorted = slices.map((event) => [event.ts, event.ts + event.dur]).sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const [start, end] of sorted) {
    const last = merged.at(-1);
    if (last && start <= last[1]) last[1] = Math.max(last[1], end);
    else merged.push([start, end]);
  }
  return merged;
}

/** Milliseconds of `intervals` inside [from, to). */
function busyWithin(intervals, from, to) {
  let total = 0;
  for (const [start, end] of intervals) {
    if (end <= from) continue;
    if (start >= to) break;
    total += Math.min(end, to) - Math.max(start, from);
  }
  return total / 1000;
}

function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * share))];
}

/** The canvas as an image, to tell whether the layout still moves. */
const canvasImage = (page) => page.locator('.graph-view canvas').evaluate((canvas) => canvas.toDataURL());

await withBrowser(async (context, url) => {
  const page = await context.newPage();
  await page.addInitScript(installBridge, generatedNotebook({ count: NOTES, extraLinks: true }));
  await page.goto(url);
  await page.locator('.note-card').first().waitFor({ timeout: 60_000 });

  const cdp = await context.newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const complete = new Promise((done) => cdp.once('Tracing.tracingComplete', done));
  await cdp.send('Tracing.start', {
    traceConfig: { includedCategories: ['toplevel', 'blink.user_timing', '__metadata'] },
    transferMode: 'ReportEvents',
  });

  const worker = page.waitForEvent('request', (request) => /graph\.worker-[\w-]+\.js$/.test(request.url()), { timeout: 60_000 });
  await page.keyboard.press('Control+g');
  await page.locator('.graph-view canvas').waitFor({ timeout: 60_000 });
  await worker;
  const shown = await page.locator('.graph-count').textContent();

  await page.evaluate(
    ({ frames, mark }) =>
      new Promise((done) => {
        let left = frames + 1;
        const tick = () => {
          performance.mark(mark);
          if (--left > 0) requestAnimationFrame(tick);
          else done();
        };
        requestAnimationFrame(tick);
      }),
    { frames: FRAMES, mark: MARK },
  );
  await cdp.send('Tracing.end');
  await complete;

  const before = await canvasImage(page);
  await page.waitForTimeout(250);
  const stillMoving = (await canvasImage(page)) !== before;
  await page.close();

  const marks = events.filter((event) => event.name === MARK && event.cat.includes('blink.user_timing'));
  if (marks.length < 2) throw new Error(`the trace holds ${marks.length} frame marks`);
  const { pid, tid } = marks[0];
  const tasks = events.filter((event) => event.pid === pid && event.tid === tid && event.ph === 'X' && event.name.endsWith('RunTask'));
  const intervals = mergedIntervals(tasks);
  const times = marks.map((event) => event.ts).sort((a, b) => a - b);
  const busy = [];
  const periods = [];
  for (let i = 1; i < times.length; i++) {
    busy.push(busyWithin(intervals, times[i - 1], times[i]));
    periods.push((times[i] - times[i - 1]) / 1000);
  }
  const middle = median(busy);

  console.log(`notes in the notebook:            ${NOTES} (graph: ${shown})`);
  console.log(`frames measured:                  ${busy.length} (median frame interval ${median(periods).toFixed(1)} ms)`);
  console.log(
    `main-thread busy time per frame:  median ${middle.toFixed(2)} ms, 90th percentile ${percentile(busy, 0.9).toFixed(2)} ms, ` +
      `longest ${Math.max(...busy).toFixed(2)} ms`,
  );
  console.log(`frame period:                     ${FRAME_MS.toFixed(1)} ms`);
  console.log(`target (median <= ${(FRAME_MS / 2).toFixed(1)} ms):        ${middle <= FRAME_MS / 2 ? 'met' : 'missed'}`);
  const after = stillMoving ? 'yes (every measured frame fell while it settled)' : 'no (it came to rest within the measured frames)';
  console.log(`layout still moving afterwards:   ${after}`);
});
