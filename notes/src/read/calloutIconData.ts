// The drawing of the icon each canonical callout type shows in its heading, and of the
// chevron of a folding one: data only, so that the worker writing far stretches as HTML draws
// the same icons as the page's components.

import type { LucideIconData } from 'lucide-react';
import * as bug from 'lucide-react/icons/bug';
import * as check from 'lucide-react/icons/check';
import * as chevronRight from 'lucide-react/icons/chevron-right';
import * as circleCheck from 'lucide-react/icons/circle-check';
import * as circleQuestionMark from 'lucide-react/icons/circle-question-mark';
import * as clipboardList from 'lucide-react/icons/clipboard-list';
import * as fileText from 'lucide-react/icons/file-text';
import * as flame from 'lucide-react/icons/flame';
import * as info from 'lucide-react/icons/info';
import * as list from 'lucide-react/icons/list';
import * as quote from 'lucide-react/icons/quote';
import * as triangleAlert from 'lucide-react/icons/triangle-exclamation-point';
import * as x from 'lucide-react/icons/x';
import * as zap from 'lucide-react/icons/zap';
import type { CalloutType } from '../model/callouts';

/** Each icon module also exports the data its component is drawn from. */
const data = (module: object) => (module as { __iconData: LucideIconData }).__iconData;

export const CALLOUT_ICON_DATA: Record<CalloutType, LucideIconData> = {
  note: data(fileText),
  abstract: data(clipboardList),
  info: data(info),
  todo: data(circleCheck),
  tip: data(zap),
  success: data(check),
  question: data(circleQuestionMark),
  warning: data(triangleAlert),
  failure: data(x),
  danger: data(flame),
  bug: data(bug),
  example: data(list),
  quote: data(quote),
};

export const CHEVRON_DATA: LucideIconData = data(chevronRight);
