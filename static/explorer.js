// The file explorer: the server's current folder with its subfolders and its
// .tif images, and the operator's selection of images.
//
// The server keeps the current folder; every move is relative to it
// ("." lists it again, ".." goes up, any other text is a path below it).
(function () {
  'use strict';
  const D = (window.Densora = window.Densora || {});
  const { requestJson, isObject, isStringArrayOrNull, nameIsSendable } = D.api;

  const state = {
    root: '',
    dirs: [],
    files: [],
    selected: new Set(),
    lastClicked: -1, // index in files of the last box clicked, for shift ranges
    busy: false,
  };
  const listeners = new Set();

  const el = (id) => document.getElementById(id);

  function validContents(v) {
    return (
      isObject(v) &&
      typeof v.Root === 'string' &&
      isStringArrayOrNull(v.Dirs) &&
      isStringArrayOrNull(v.Files) &&
      isStringArrayOrNull(v.Selected)
    );
  }

  // Path elements of an absolute or relative path, and whether it is absolute.
  function splitPath(root) {
    return { absolute: root.startsWith('/'), parts: root.split('/').filter((p) => p !== '') };
  }

  // The move that climbs `levels` folders. A single ".." is the server's own
  // "up"; it cannot reach "/" itself, so that case and longer climbs go as
  // one relative path ("../", "../..") that the server joins and cleans.
  function upMove(levels, targetIsTop) {
    if (levels === 1 && !targetIsTop) return '..';
    if (levels === 1) return '../';
    return Array(levels).fill('..').join('/');
  }

  function targetOf(move) {
    const { absolute, parts } = splitPath(state.root);
    if (move === '.') return state.root;
    const next = parts.slice();
    for (const piece of move.split('/')) {
      if (piece === '..') next.pop();
      else if (piece !== '' && piece !== '.') next.push(piece);
    }
    return (absolute ? '/' : '') + next.join('/');
  }

  async function move(to) {
    if (state.busy) return;
    state.busy = true;
    setBusy(true);
    const before = state.root;
    const expected = targetOf(to);
    try {
      const contents = await requestJson('/filesystem', { method: 'POST', form: { Root: to } }, validContents);
      D.problems.clear('explorer');
      apply(contents);
      let note = '';
      if (to !== '.' && contents.Root === before) {
        note = `Could not open “${to}”; the folder stays as it was (see the log).`;
      } else if (before !== '' && contents.Root !== expected) {
        note = `The server was in another folder; now showing ${contents.Root}.`;
      }
      el('explorer-note').textContent = note;
    } catch (err) {
      D.report('explorer', err);
    } finally {
      state.busy = false;
      setBusy(false);
    }
  }

  function apply(contents) {
    const sameFolder = contents.Root === state.root;
    state.root = contents.Root;
    state.dirs = contents.Dirs || [];
    state.files = contents.Files || [];
    // A refresh keeps the images still there selected; a new folder starts empty.
    const kept = sameFolder ? state.files.filter((f) => state.selected.has(f)) : [];
    state.selected = new Set(kept);
    state.lastClicked = -1;
    render();
    changed();
  }

  function setBusy(busy) {
    el('explorer').setAttribute('aria-busy', busy ? 'true' : 'false');
  }

  function renderBreadcrumbs() {
    const ol = el('breadcrumbs');
    ol.replaceChildren();
    const { absolute, parts } = splitPath(state.root);
    const crumbs = [];
    if (absolute) crumbs.push({ label: '/', depth: 0 });
    parts.forEach((p, i) => crumbs.push({ label: p, depth: i + 1 }));
    if (crumbs.length === 0) {
      const li = document.createElement('li');
      li.textContent = '(no folder listed yet)';
      ol.append(li);
    }
    const last = crumbs.length - 1;
    crumbs.forEach((c, i) => {
      const li = document.createElement('li');
      if (i === last) {
        const span = document.createElement('span');
        span.textContent = c.label;
        span.setAttribute('aria-current', 'location');
        li.append(span);
      } else {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = 'crumb';
        b.textContent = c.label;
        const levels = last - i;
        b.title = `Go up ${levels} folder${levels > 1 ? 's' : ''}`;
        b.addEventListener('click', () => move(upMove(levels, c.depth === 0)));
        li.append(b);
      }
      ol.append(li);
    });
    const atTop = parts.length === 0;
    el('btn-up').disabled = atTop;
  }

  function renderDirs() {
    const ul = el('dir-list');
    ul.replaceChildren();
    for (const name of state.dirs) {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.type = 'button';
      b.className = 'dir';
      b.textContent = name;
      b.title = `Open ${name}`;
      b.addEventListener('click', () => move(name));
      li.append(b);
      ul.append(li);
    }
  }

  function renderFiles() {
    const ul = el('file-list');
    ul.replaceChildren();
    state.files.forEach((name, index) => {
      const li = document.createElement('li');
      const id = `file-${index}`;
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.id = id;
      box.value = name;
      box.checked = state.selected.has(name);
      const label = document.createElement('label');
      label.htmlFor = id;
      label.textContent = name;
      if (!nameIsSendable(name)) {
        // The selection list cannot carry these characters (see api.js).
        box.disabled = true;
        li.classList.add('unsendable');
        label.title = 'This name holds a comma, a bracket, a quote or a backslash and cannot be selected; rename the file.';
      }
      box.addEventListener('click', (ev) => onBoxClick(ev, index));
      li.append(box, label);
      ul.append(li);
    });
    el('empty-folder').hidden = state.files.length + state.dirs.length > 0;
  }

  function onBoxClick(ev, index) {
    const checked = ev.target.checked;
    if (ev.shiftKey && state.lastClicked >= 0 && state.lastClicked !== index) {
      const [a, b] = index < state.lastClicked ? [index, state.lastClicked] : [state.lastClicked, index];
      for (let i = a; i <= b; i++) setSelected(state.files[i], checked);
      syncBoxes();
    } else {
      setSelected(state.files[index], checked);
    }
    state.lastClicked = index;
    renderCount();
    changed();
  }

  function setSelected(name, on) {
    if (on && nameIsSendable(name)) state.selected.add(name);
    else state.selected.delete(name);
  }

  function syncBoxes() {
    state.files.forEach((name, i) => {
      const box = document.getElementById(`file-${i}`);
      if (box) box.checked = state.selected.has(name);
    });
  }

  function renderCount() {
    const n = state.selected.size;
    el('selection-count').textContent = `${n} of ${state.files.length} selected`;
  }

  function render() {
    renderBreadcrumbs();
    renderDirs();
    renderFiles();
    renderCount();
  }

  function selectAll(on) {
    state.selected = new Set(on ? state.files.filter(nameIsSendable) : []);
    syncBoxes();
    renderCount();
    changed();
  }

  function changed() {
    for (const fn of listeners) fn();
  }

  function init() {
    el('btn-up').addEventListener('click', () => {
      const { parts } = splitPath(state.root);
      move(upMove(1, parts.length === 1));
    });
    el('btn-refresh').addEventListener('click', () => move('.'));
    el('btn-select-all').addEventListener('click', () => selectAll(true));
    el('btn-select-none').addEventListener('click', () => selectAll(false));
    render();
    return move('.');
  }

  D.explorer = {
    init,
    move,
    root: () => state.root,
    // The selected names in the order of the listing.
    selection: () => state.files.filter((f) => state.selected.has(f)),
    onChange: (fn) => listeners.add(fn),
    upMove,
  };
})();
