// The icon each canonical callout type shows in its heading.

import {
  Bug,
  Check,
  CircleCheck,
  CircleQuestionMark,
  ClipboardList,
  FileText,
  Flame,
  Info,
  List,
  Quote,
  TriangleAlert,
  X,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import type { CalloutType } from '../model/callouts';

export const CALLOUT_ICONS: Record<CalloutType, LucideIcon> = {
  note: FileText,
  abstract: ClipboardList,
  info: Info,
  todo: CircleCheck,
  tip: Zap,
  success: Check,
  question: CircleQuestionMark,
  warning: TriangleAlert,
  failure: X,
  danger: Flame,
  bug: Bug,
  example: List,
  quote: Quote,
};
