// The free sync plan's limits, as the sync dialog states them. Nothing in the page enforces them.

export const FREE_SYNC_LIMITS = { vaults: 5, notes: 10_000, bytes: 500_000_000 } as const;

export function freeSyncSentence(limits: { vaults: number; notes: number; bytes: number } = FREE_SYNC_LIMITS): string {
  return `${limits.vaults} vaults per account, ${limits.notes.toLocaleString('en-US')} notes including Trash and ${
    limits.bytes / 1_000_000
  } MB per vault`;
}
