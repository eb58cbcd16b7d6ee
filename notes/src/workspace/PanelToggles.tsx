// The buttons that fold the sidebar or the note list to a rail and open it again.

import { PanelLeftClose, PanelLeftOpen } from 'lucide-react';
import { IconButton } from '../ui/IconButton';
import type { WorkspaceActions } from './workspaceTypes';

type Panel = 'sidebar' | 'list';

const PANELS = {
  sidebar: { name: 'sidebar', collapse: (collapsed: boolean) => ({ sidebarCollapsed: collapsed }) },
  list: { name: 'note list', collapse: (collapsed: boolean) => ({ listCollapsed: collapsed }) },
} as const;

interface PanelToggleProps {
  panel: Panel;
  actions: WorkspaceActions;
}

/** In the panel's header. */
export function CollapseButton({ panel, actions }: PanelToggleProps) {
  const { name, collapse } = PANELS[panel];
  return (
    <span className="panel-toggle">
      <IconButton label={`Collapse ${name}`} onClick={() => actions.changeSettings(collapse(true))}>
        <PanelLeftClose size={16} />
      </IconButton>
    </span>
  );
}

/** On the folded panel's rail. */
export function ExpandButton({ panel, actions }: PanelToggleProps) {
  const { name, collapse } = PANELS[panel];
  return (
    <IconButton label={`Expand ${name}`} onClick={() => actions.changeSettings(collapse(false))}>
      <PanelLeftOpen size={17} />
    </IconButton>
  );
}
