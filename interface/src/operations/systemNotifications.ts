// Alerts of the operations centre raised as system notifications: while the view is open, each
// unread event once, with its id as the tag so the desktop replaces rather than repeats it.

import type { OperationsEvent } from './figures';

export type NotificationState = NotificationPermission | 'unsupported';

/** Shows every event not read and not yet in `raised`, and remembers it there. */
export function raiseUnread(events: readonly OperationsEvent[], read: readonly string[], raised: Set<string>, show: (event: OperationsEvent) => void): void {
  for (const event of events) {
    if (read.includes(event.id) || raised.has(event.id)) continue;
    raised.add(event.id);
    show(event);
  }
}

export const systemNotifications = {
  state(): NotificationState {
    return typeof Notification === 'undefined' ? 'unsupported' : Notification.permission;
  },
  async request(): Promise<NotificationState> {
    return typeof Notification === 'undefined' ? 'unsupported' : Notification.requestPermission();
  },
  show(event: OperationsEvent): void {
    new Notification(event.title, { body: event.body, tag: event.id });
  },
};
