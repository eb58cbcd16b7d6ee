// The icon component each canonical callout type shows in its heading.

import { createLucideIcon, type LucideIcon } from 'lucide-react';
import type { CalloutType } from '../model/callouts';
import { CALLOUT_ICON_DATA } from './calloutIconData';

export const CALLOUT_ICONS = Object.fromEntries(
  Object.entries(CALLOUT_ICON_DATA).map(([type, data]) => [type, createLucideIcon(data)]),
) as Record<CalloutType, LucideIcon>;
