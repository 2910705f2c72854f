// Lets only the latest of overlapping requests of a view update the screen.

export interface RequestTicket {
  signal: AbortSignal;
  isCurrent(): boolean;
}

export interface RequestGuard {
  begin(): RequestTicket;
  cancel(): void;
}

export function createRequestGuard(): RequestGuard {
  let generation = 0;
  let controller: AbortController | null = null;
  return {
    begin() {
      controller?.abort('superseded');
      const mine = ++generation;
      const current = new AbortController();
      controller = current;
      return { signal: current.signal, isCurrent: () => mine === generation && !current.signal.aborted };
    },
    cancel() {
      generation += 1;
      controller?.abort('cancelled');
      controller = null;
    },
  };
}
