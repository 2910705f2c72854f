// Vitest's failure report calls Map.groupBy, which Node.js 20 (the machine's Node) lacks: without
// it a failing run prints "Map.groupBy is not a function" instead of what failed.
if (!Map.groupBy) {
  Map.groupBy = (items, key) => {
    const groups = new Map();
    let index = 0;
    for (const item of items) {
      const name = key(item, index++);
      if (!groups.has(name)) groups.set(name, []);
      groups.get(name).push(item);
    }
    return groups;
  };
}
