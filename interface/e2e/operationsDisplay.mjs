// Runs in the page: clicks the operations view's navigation entry and resolves with the time in
// milliseconds until its first tab (the briefing) is shown. Shared by the browser and the desktop
// benchmarks, which send its source to the page.
export function timedOperationsDisplay() {
  return new Promise((resolve) => {
    const start = performance.now();
    const observer = new MutationObserver(() => {
      if (!document.querySelector('[data-tab="briefing"]')) return;
      observer.disconnect();
      resolve(performance.now() - start);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    document.querySelector('nav [data-view="operations"]').click();
  });
}
