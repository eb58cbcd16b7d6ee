// The workspace shell: owns the open notebook and every piece of state the layout shows,
// saves after every change, answers the shortcuts and locks on request or when idle.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { SecurityStatus } from '../bridge/types';
import type { SourceEditorHandle } from '../editors/SourceEditor';
import {
  cutUnits,
  findLinkedNote,
  linkTitle,
  newNote,
  noteLinks,
  backlinksOf,
  selectNote,
  setNoteView,
  updateNote,
} from '../model/notes';
import type { Note, NotebookDocument, Settings, ViewMode } from '../model/types';
import { errorText, notebookStore, type NotebookStore } from '../store/notebookStore';
import { folderList, liveNotes, outline, tagList, visibleNotes, type SortOrder } from './derive';
import { hasRoomForNote, NOTEBOOK_FULL, saveFailureToast } from './helpers';
import { shortcutFor } from './shortcuts';
import { WorkspaceLayout } from './WorkspaceLayout';
import { headingSlug } from './slug';

export const TOAST_MS = 5_000;
export const IDLE_LOCK_MS = 300_000;
export const IDLE_CHECK_MS = 15_000;
export const SAVED = 'Saved on this device';
export const SAVING = 'Saving…';
export const SAVE_FAILED = 'Could not save';
export const LOCKED_TITLE = 'Vellumry — Locked';

export type DialogName =
  | 'search'
  | 'settings'
  | 'folder'
  | 'move'
  | 'rename-folder'
  | 'delete-folder'
  | 'import'
  | 'sync'
  | 'security';

export type SyncStatus = 'idle' | 'busy' | 'error';
export type GraphMode = 'all' | 'local' | null;

export interface ContextTarget {
  kind: 'note' | 'folder';
  id: string;
  position: { x: number; y: number };
}

export interface WorkspaceProps {
  security: SecurityStatus;
  updateSecurity(status: SecurityStatus): void;
  didLock(): void;
  store?: NotebookStore;
}

/** Everything the layout reads and calls. */
export interface WorkspaceApi {
  doc: NotebookDocument | null;
  loadError: string;
  scope: string;
  filter: string;
  sort: SortOrder;
  dialog: DialogName | null;
  inspectorShown: boolean;
  drawerOpen: boolean;
  notePane: boolean;
  focusMode: boolean;
  outlineTab: boolean;
  noteMenuOpen: boolean;
  toast: string;
  saveStatus: string;
  syncStatus: SyncStatus;
  syncError: string;
  notebookFolder: string;
  contextTarget: ContextTarget | null;
  findBarOpen: boolean;
  graphMode: GraphMode;
  locking: boolean;
  installingUpdate: boolean;
  security: SecurityStatus;
  selected: Note | null;
  live: Note[];
  folders: string[];
  tags: string[];
  visible: Note[];
  outgoing: string[];
  backlinks: Note[];
  outlineEntries: { level: number; text: string }[];
  editorRef: React.RefObject<SourceEditorHandle | null>;
  titleRef: React.RefObject<HTMLInputElement | null>;
  contentRef: React.RefObject<HTMLDivElement | null>;
  set: {
    filter(text: string): void;
    sort(order: SortOrder): void;
    dialog(name: DialogName | null): void;
    inspectorShown(shown: boolean): void;
    drawerOpen(open: boolean): void;
    notePane(shown: boolean): void;
    focusMode(on: boolean): void;
    outlineTab(on: boolean): void;
    noteMenuOpen(open: boolean): void;
    contextTarget(target: ContextTarget | null): void;
    findBarOpen(open: boolean): void;
    graphMode(mode: GraphMode): void;
  };
  showToast(text: string): void;
  clearToast(): void;
  selectScope(scope: string): void;
  openNote(id: string): void;
  createNote(title?: string, folder?: string): void;
  changeSettings(changes: Partial<Settings>): void;
  changeNote(id: string, changes: Partial<Note>): void;
  changeSelected(changes: Partial<Note>): void;
  duplicateNote(note: Note): void;
  trashNote(id: string): void;
  restoreNote(id: string): void;
  setView(view: ViewMode): void;
  openLink(target: string): void;
  focusTitle(): void;
  rename(note: Note): void;
  findInNote(): void;
  findAndReplace(query?: string): void;
  lockNotebook(): void;
  syncNow(): void;
  openFolderDialog(dialog: DialogName, folder: string): void;
}

function isEditableTarget(element: Element | null, title: HTMLElement | null, content: HTMLElement | null): boolean {
  if (!element) return false;
  return element === title || (content !== null && content.contains(element));
}

export function Workspace({ security, didLock, store = notebookStore }: WorkspaceProps) {
  const [doc, setDoc] = useState<NotebookDocument | null>(null);
  const [loadError, setLoadError] = useState('');
  const [scope, setScope] = useState('all');
  const [filter, setFilter] = useState('');
  const [sort, setSort] = useState<SortOrder>('updated');
  const [dialog, setDialog] = useState<DialogName | null>(null);
  const [inspectorShown, setInspectorShown] = useState(true);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [notePane, setNotePane] = useState(false);
  const [focusMode, setFocusMode] = useState(false);
  const [outlineTab, setOutlineTab] = useState(false);
  const [noteMenuOpen, setNoteMenuOpen] = useState(false);
  const [toast, setToast] = useState('');
  const [saveStatus, setSaveStatus] = useState(SAVED);
  const [syncStatus] = useState<SyncStatus>('idle');
  const [syncError] = useState('');
  const [notebookFolder, setNotebookFolder] = useState('');
  const [contextTarget, setContextTarget] = useState<ContextTarget | null>(null);
  const [findBarOpen, setFindBarOpen] = useState(false);
  const [graphMode, setGraphMode] = useState<GraphMode>(null);
  const [locking, setLocking] = useState(false);
  const [installingUpdate, setInstallingUpdate] = useState(false);

  const latest = useRef<NotebookDocument | null>(null);
  const suspended = useRef(false);
  const lockInProgress = useRef(false);
  const installInProgress = useRef(false);
  const saveSeq = useRef(0);
  const toastTimer = useRef<number | undefined>(undefined);
  const lastActivity = useRef(Date.now());
  const readyCalled = useRef(false);
  const editorRef = useRef<SourceEditorHandle | null>(null);
  const titleRef = useRef<HTMLInputElement | null>(null);
  const contentRef = useRef<HTMLDivElement | null>(null);
  const securityRef = useRef(security);
  securityRef.current = security;

  const showToast = useCallback((text: string) => {
    window.clearTimeout(toastTimer.current);
    setToast(text);
    toastTimer.current = window.setTimeout(() => setToast(''), TOAST_MS);
  }, []);

  const clearToast = useCallback(() => {
    window.clearTimeout(toastTimer.current);
    setToast('');
  }, []);

  const save = useCallback(
    (next: NotebookDocument) => {
      if (suspended.current) return;
      saveSeq.current += 1;
      const seq = saveSeq.current;
      setSaveStatus(SAVING);
      store.saveNotebook(next.notes, next.settings).then(
        () => {
          if (seq === saveSeq.current) setSaveStatus(SAVED);
        },
        (error: unknown) => {
          setSaveStatus(SAVE_FAILED);
          showToast(saveFailureToast(errorText(error, 'The notebook could not be written')));
        },
      );
    },
    [store, showToast],
  );

  /** Every change of the document: a new value, kept as the latest, and one queued save. */
  const change = useCallback(
    (update: (current: NotebookDocument) => NotebookDocument) => {
      const current = latest.current;
      if (!current) return;
      const next = update(current);
      if (next === current) return;
      latest.current = next;
      setDoc(next);
      save(next);
    },
    [save],
  );

  // Load when the workspace appears; release everything when it goes.
  useEffect(() => {
    let alive = true;
    suspended.current = false;
    store.loadNotebook().then(
      (loaded) => {
        if (!alive) return;
        latest.current = loaded;
        setDoc(loaded);
        save(loaded);
      },
      (error: unknown) => {
        if (alive) setLoadError(errorText(error, 'Your notebook could not be opened.'));
      },
    );
    window.quorvale?.folder().then(
      (folder) => {
        if (alive) setNotebookFolder(folder);
      },
      () => undefined,
    );
    return () => {
      alive = false;
      suspended.current = true;
      window.clearTimeout(toastTimer.current);
    };
  }, [store, save]);

  // The first time the document is present, confirm a fresh update's health.
  useEffect(() => {
    if (!doc || readyCalled.current) return;
    readyCalled.current = true;
    window.quorvale?.updates?.ready().catch(() => undefined);
  }, [doc]);

  const settings = doc?.settings;
  const live = useMemo(() => (doc ? liveNotes(doc.notes) : []), [doc?.notes]);
  const folders = useMemo(() => (doc ? folderList(doc, live) : []), [doc?.settings.folders, live]);
  const tags = useMemo(() => tagList(live), [live]);
  const visible = useMemo(
    () => (doc ? visibleNotes(doc.notes, scope, filter, sort) : []),
    [doc?.notes, scope, filter, sort],
  );
  const selected = useMemo(
    () => (doc && settings?.selectedId ? (doc.notes.find((note) => note.id === settings.selectedId) ?? null) : null),
    [doc?.notes, settings?.selectedId],
  );
  const outgoing = useMemo(() => (selected ? noteLinks(selected.body) : []), [selected?.body]);
  const backlinks = useMemo(() => (selected ? backlinksOf(selected, live) : []), [selected?.id, selected?.title, live]);
  const outlineEntries = useMemo(() => (selected ? outline(selected.body) : []), [selected?.body]);

  // Theme and window title follow the document.
  useEffect(() => {
    if (!doc || suspended.current) return;
    document.documentElement.setAttribute('data-theme', doc.settings.theme);
    document.title = `${selected ? selected.title : 'Your notebook'} — Vellumry`;
  }, [doc?.settings.theme, selected?.title, doc]);

  // Keep the selection inside the visible list.
  useEffect(() => {
    if (!doc) return;
    const id = doc.settings.selectedId;
    if (id !== null && visible.some((note) => note.id === id)) return;
    const first = visible[0]?.id ?? null;
    if (first === id) return;
    change((current) => ({ ...current, settings: selectNote(current.settings, first) }));
  }, [visible, doc, change]);

  // The find bar closes whenever the selection changes.
  useEffect(() => {
    setFindBarOpen(false);
  }, [settings?.selectedId]);

  const focusTitle = useCallback(() => {
    window.setTimeout(() => {
      const title = titleRef.current;
      const active = document.activeElement;
      if (isEditableTarget(active, title, contentRef.current)) return;
      title?.focus();
      title?.select();
    }, 60);
  }, []);

  const selectScope = useCallback((next: string) => {
    setGraphMode(null);
    setScope(next);
    setFilter('');
    setDrawerOpen(false);
    setNotePane(false);
  }, []);

  const openNote = useCallback(
    (id: string) => {
      setGraphMode(null);
      if (latest.current?.settings.selectedId !== id) {
        change((current) => ({ ...current, settings: selectNote(current.settings, id) }));
      }
      setNoteMenuOpen(false);
      setNotePane(true);
    },
    [change],
  );

  const createNote = useCallback(
    (title = 'Untitled', folder?: string) => {
      const current = latest.current;
      if (!current) return;
      if (!hasRoomForNote(current.notes.length)) {
        showToast(NOTEBOOK_FULL);
        return;
      }
      const target = folder ?? (scope.startsWith('folder:') ? scope.slice('folder:'.length) : 'Notes');
      const note = newNote(title, target);
      change((doc) => ({
        ...doc,
        notes: [...doc.notes, note],
        settings: setNoteView({ ...doc.settings, selectedId: note.id, pristine: false }, 'write'),
      }));
      setFilter('');
      setScope(`folder:${target}`);
      setNotePane(true);
      setDrawerOpen(false);
      setDialog(null);
      focusTitle();
    },
    [change, scope, showToast, focusTitle],
  );

  const changeSettings = useCallback(
    (changes: Partial<Settings>) => change((doc) => ({ ...doc, settings: { ...doc.settings, ...changes } })),
    [change],
  );

  const changeNote = useCallback(
    (id: string, changes: Partial<Note>) =>
      change((doc) => ({
        ...doc,
        notes: doc.notes.map((note) => (note.id === id ? updateNote(note, changes) : note)),
        settings: { ...doc.settings, pristine: false },
      })),
    [change],
  );

  const changeSelected = useCallback(
    (changes: Partial<Note>) => {
      const id = latest.current?.settings.selectedId;
      if (id) changeNote(id, changes);
    },
    [changeNote],
  );

  const duplicateNote = useCallback(
    (note: Note) => {
      const current = latest.current;
      if (!current) return;
      if (!hasRoomForNote(current.notes.length)) {
        showToast(NOTEBOOK_FULL);
        return;
      }
      const copy = newNote(`${cutUnits(note.title, 180)} (copy)`, note.folder, note.body);
      copy.favorite = note.favorite;
      change((doc) => ({
        ...doc,
        notes: [...doc.notes, copy],
        settings: selectNote({ ...doc.settings, pristine: false }, copy.id),
      }));
      setScope('all');
      setFilter('');
    },
    [change, showToast],
  );

  const trashNote = useCallback(
    (id: string) => {
      changeNote(id, { deletedAt: Date.now() });
      showToast('Note moved to Trash. You can restore it there.');
    },
    [changeNote, showToast],
  );

  const restoreNote = useCallback(
    (id: string) => {
      changeNote(id, { deletedAt: null });
      showToast('Note restored.');
    },
    [changeNote, showToast],
  );

  const setView = useCallback(
    (view: ViewMode) => change((doc) => ({ ...doc, settings: setNoteView(doc.settings, view) })),
    [change],
  );

  const openLink = useCallback(
    (target: string) => {
      const current = latest.current;
      if (!current) return;
      const found = findLinkedNote(liveNotes(current.notes), target);
      if (found) {
        selectScope('all');
        openNote(found.id);
        return;
      }
      const title = linkTitle(target);
      if (title !== '') {
        createNote(title);
        return;
      }
      const trimmed = target.trim();
      if (trimmed.startsWith('#')) {
        const slug = headingSlug(trimmed.replace(/^#+/, '').trim());
        document.getElementById(slug)?.scrollIntoView({ behavior: 'smooth' });
      }
    },
    [selectScope, openNote, createNote],
  );

  const rename = useCallback(
    (note: Note) => {
      openNote(note.id);
      setFocusMode(false);
      focusTitle();
    },
    [openNote, focusTitle],
  );

  const findAndReplace = useCallback(
    (query = '') => {
      const note = selected;
      if (!note || note.deletedAt !== null) return;
      setFindBarOpen(false);
      setView('write');
      window.setTimeout(() => editorRef.current?.find(query, true), 80);
    },
    [selected, setView],
  );

  const findInNote = useCallback(() => {
    const current = latest.current;
    const note = selected;
    if (!current || !note) return;
    if (current.settings.view === 'write' && note.deletedAt === null) {
      setFindBarOpen(false);
      editorRef.current?.find();
    } else {
      setFindBarOpen(true);
    }
  }, [selected]);

  const lockNotebook = useCallback(() => {
    if (!securityRef.current.enabled || lockInProgress.current) return;
    lockInProgress.current = true;
    suspended.current = true;
    setLocking(true);
    const current = latest.current;
    // Lock only once the latest changes are on disk: a failed save leaves the notebook open.
    const saved = current ? store.saveNotebook(current.notes, current.settings) : Promise.resolve();
    saved.then(() => store.lockNotebook()).then(
      () => {
        document.title = LOCKED_TITLE;
        didLock();
      },
      (error: unknown) => {
        lockInProgress.current = false;
        suspended.current = false;
        setLocking(false);
        const message = errorText(error, '');
        showToast(
          message ? `Could not safely lock: ${message}` : 'Could not safely lock. Export a copy before closing.',
        );
      },
    );
  }, [store, didLock, showToast]);

  const syncNow = useCallback(() => {
    // Sync passes belong to the sync client; with no connection there is nothing to run.
  }, []);

  const openFolderDialog = useCallback((name: DialogName, _folder: string) => {
    setDialog(name);
  }, []);

  // "vault:locked": the native side locked an encrypted notebook; nothing more is saved.
  useEffect(() => {
    const stop = window.quorvale?.onLocked(() => {
      suspended.current = true;
      document.title = LOCKED_TITLE;
      didLock();
    });
    return () => stop?.();
  }, [didLock]);

  // Update hand-off requested by the updates panel.
  useEffect(() => {
    const updates = window.quorvale?.updates;
    const onInstall = (event: Event) => {
      event.preventDefault();
      if (installInProgress.current || lockInProgress.current || !updates) return;
      installInProgress.current = true;
      suspended.current = true;
      setInstallingUpdate(true);
      const resume = () => {
        installInProgress.current = false;
        suspended.current = false;
        setInstallingUpdate(false);
      };
      updates.install(latest.current).then(
        (status) => {
          if (status.phase === 'installing') return;
          showToast(status.message);
          resume();
        },
        () => {
          showToast('Could not start the update. Your notes are kept.');
          resume();
        },
      );
    };
    window.addEventListener('vellumry:install-update', onInstall);
    const stop = updates?.onChanged((status) => {
      if (status.phase === 'error' && installInProgress.current) {
        installInProgress.current = false;
        suspended.current = false;
        setInstallingUpdate(false);
      }
    });
    return () => {
      window.removeEventListener('vellumry:install-update', onInstall);
      stop?.();
    };
  }, [showToast]);

  // Auto-lock after five idle minutes while encryption is enabled.
  useEffect(() => {
    if (!security.enabled) return;
    lastActivity.current = Date.now();
    const touch = () => {
      lastActivity.current = Date.now();
    };
    const events = ['keydown', 'pointerdown', 'pointermove', 'wheel', 'scroll'] as const;
    for (const name of events) window.addEventListener(name, touch, { capture: true, passive: true });
    const timer = window.setInterval(() => {
      if (Date.now() - lastActivity.current >= IDLE_LOCK_MS) lockNotebook();
    }, IDLE_CHECK_MS);
    return () => {
      for (const name of events) window.removeEventListener(name, touch, { capture: true });
      window.clearInterval(timer);
    };
  }, [security.enabled, lockNotebook]);

  // Keyboard shortcuts, in the bubbling phase so that editors can take keys first.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (suspended.current || !latest.current) return;
      const action = shortcutFor(event, {
        encrypted: securityRef.current.enabled,
        noteSelected: latest.current.settings.selectedId !== null,
      });
      if (!action) return;
      event.preventDefault();
      switch (action) {
        case 'lock':
          lockNotebook();
          break;
        case 'create':
          createNote();
          break;
        case 'search':
          setFilter('');
          setDialog('search');
          break;
        case 'settings':
          setDialog('settings');
          break;
        case 'graph':
          setGraphMode((mode) => (mode === null ? 'all' : null));
          setNotePane(true);
          setDrawerOpen(false);
          break;
        case 'sync':
          syncNow();
          break;
        case 'focus-mode':
          setFocusMode((on) => !on);
          break;
        case 'find':
          findInNote();
          break;
        case 'replace':
          findAndReplace();
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [lockNotebook, createNote, syncNow, findInNote, findAndReplace]);

  const api: WorkspaceApi = {
    doc,
    loadError,
    scope,
    filter,
    sort,
    dialog,
    inspectorShown,
    drawerOpen,
    notePane,
    focusMode,
    outlineTab,
    noteMenuOpen,
    toast,
    saveStatus,
    syncStatus,
    syncError,
    notebookFolder,
    contextTarget,
    findBarOpen,
    graphMode,
    locking,
    installingUpdate,
    security,
    selected,
    live,
    folders,
    tags,
    visible,
    outgoing,
    backlinks,
    outlineEntries,
    editorRef,
    titleRef,
    contentRef,
    set: {
      filter: setFilter,
      sort: setSort,
      dialog: setDialog,
      inspectorShown: setInspectorShown,
      drawerOpen: setDrawerOpen,
      notePane: setNotePane,
      focusMode: setFocusMode,
      outlineTab: setOutlineTab,
      noteMenuOpen: setNoteMenuOpen,
      contextTarget: setContextTarget,
      findBarOpen: setFindBarOpen,
      graphMode: setGraphMode,
    },
    showToast,
    clearToast,
    selectScope,
    openNote,
    createNote,
    changeSettings,
    changeNote,
    changeSelected,
    duplicateNote,
    trashNote,
    restoreNote,
    setView,
    openLink,
    focusTitle,
    rename,
    findInNote,
    findAndReplace,
    lockNotebook,
    syncNow,
    openFolderDialog,
  };

  return <WorkspaceLayout api={api} />;
}
