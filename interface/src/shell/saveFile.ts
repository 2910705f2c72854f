// Saves a text as a file through the page's download (the desktop web view writes it into the
// user's downloads folder).

export function saveTextFile(name: string, text: string, type: string): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  // The download has taken its copy once the click has been handled.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

/** The UTC date of a moment as YYYY-MM-DD, as file names carry it. */
export const utcDate = (now: Date): string => now.toISOString().slice(0, 10);
