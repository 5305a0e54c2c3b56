// The histogram of the selected images (a PNG bar chart sent as Base64 text)
// with the intensity window drawn over it: three markers at the low, peak and
// high fractions of full scale, draggable and keyboard-operable, kept in step
// with the number fields of the processing settings.
(function () {
  'use strict';
  const D = (window.Densora = window.Densora || {});
  const { request, selectionText } = D.api;

  const MARKERS = [
    { id: 'marker-low', key: 'IlowFrac', name: 'low' },
    { id: 'marker-peak', key: 'IpeakFrac', name: 'peak' },
    { id: 'marker-high', key: 'IhighFrac', name: 'high' },
  ];
  const BASE64_RE = /^[A-Za-z0-9+/]+={0,2}$/;

  let pending = false;
  let batchFloor = 0; // batches with a larger id started after our request
  let shownFor = ''; // the selection the chart shows
  const el = (id) => document.getElementById(id);

  function status(text, kind = '') {
    const s = el('histogram-status');
    s.textContent = text;
    s.className = `note ${kind}`;
  }

  function fullScale() {
    const cfg = D.config.current();
    return cfg && cfg.Bits >= 0 && cfg.Bits <= 31 ? 2 ** cfg.Bits - 1 : null;
  }

  function clamp01(v) {
    return Math.min(1, Math.max(0, v));
  }

  function place() {
    const fs = fullScale();
    for (const m of MARKERS) {
      const v = D.settings.fraction(m.key);
      const node = el(m.id);
      const ok = Number.isFinite(v);
      node.hidden = !ok;
      if (!ok) continue;
      node.style.left = `${clamp01(v) * 100}%`;
      node.classList.toggle('flip', clamp01(v) > 0.8);
      node.setAttribute('aria-valuenow', String(v));
      const raw = fs === null ? '' : `, raw ${Math.round(v * fs)}`;
      node.setAttribute('aria-valuetext', `${m.name} ${v.toFixed(3)}${raw}`);
      node.querySelector('.marker-label').textContent = `${m.name} ${v.toFixed(3)}`;
      node.title = `${m.name} ${v.toFixed(3)}${raw}`;
    }
    const lo = D.settings.fraction('IlowFrac');
    const hi = D.settings.fraction('IhighFrac');
    const band = el('window-band');
    band.hidden = !(Number.isFinite(lo) && Number.isFinite(hi) && lo < hi);
    if (!band.hidden) {
      band.style.left = `${clamp01(lo) * 100}%`;
      band.style.width = `${(clamp01(hi) - clamp01(lo)) * 100}%`;
    }
    el('chart').classList.toggle('disordered', !D.settings.windowOrdered());
  }

  function fractionAt(clientX) {
    const rect = el('chart').getBoundingClientRect();
    return clamp01((clientX - rect.left) / rect.width);
  }

  function wireMarker(m) {
    const node = el(m.id);
    node.addEventListener('pointerdown', (ev) => {
      if (ev.button !== 0) return;
      ev.preventDefault();
      node.setPointerCapture(ev.pointerId);
      node.classList.add('dragging');
      node.focus();
    });
    node.addEventListener('pointermove', (ev) => {
      if (!node.hasPointerCapture(ev.pointerId)) return;
      D.settings.setFraction(m.key, fractionAt(ev.clientX));
    });
    const stop = (ev) => {
      if (node.hasPointerCapture(ev.pointerId)) node.releasePointerCapture(ev.pointerId);
      node.classList.remove('dragging');
    };
    node.addEventListener('pointerup', stop);
    node.addEventListener('pointercancel', stop);
    node.addEventListener('keydown', (ev) => {
      const v = D.settings.fraction(m.key);
      const base = Number.isFinite(v) ? v : 0;
      const step = ev.shiftKey ? 0.01 : 0.001;
      let next = null;
      if (ev.key === 'ArrowLeft' || ev.key === 'ArrowDown') next = base - step;
      else if (ev.key === 'ArrowRight' || ev.key === 'ArrowUp') next = base + step;
      else if (ev.key === 'PageDown') next = base - 0.05;
      else if (ev.key === 'PageUp') next = base + 0.05;
      else if (ev.key === 'Home') next = 0;
      else if (ev.key === 'End') next = 1;
      if (next === null) return;
      ev.preventDefault();
      D.settings.setFraction(m.key, clamp01(next));
    });
  }

  function ourBatch(batches) {
    const mine = batches.filter((b) => b.kind === 'histogram' && b.id > batchFloor);
    return mine.length ? mine[mine.length - 1] : null;
  }

  function onBatches(batches) {
    if (!pending) return;
    const b = ourBatch(batches);
    if (b && Number.isInteger(b.total) && b.total > 0) {
      status(`Reading images: ${b.done} of ${b.total}…`);
    }
  }

  async function show() {
    const names = D.explorer.selection();
    if (names.length === 0) {
      status('Select one or more images first.', 'warning');
      return;
    }
    if (pending) return;
    pending = true;
    el('btn-histogram').disabled = true;
    el('chart').setAttribute('aria-busy', 'true');
    status(`Reading ${names.length} image${names.length === 1 ? '' : 's'}…`);
    const batches = D.log.batches();
    batchFloor = batches.reduce((max, b) => Math.max(max, b.id), 0);
    try {
      const text = (await request('/histogram', { method: 'POST', form: { Selected: selectionText(names) } })).trim();
      D.problems.clear('histogram');
      if (text === '') {
        status('The server sent no histogram; the log says why.', 'error');
        return;
      }
      if (!BASE64_RE.test(text)) {
        throw new D.api.RequestError('POST /histogram: the answer was not understood (not Base64 text).');
      }
      await showPicture(text);
      shownFor = selectionText(names);
      status(`Histogram of ${names.length} image${names.length === 1 ? '' : 's'}.`);
    } catch (err) {
      D.report('histogram', err);
      status('No histogram (see the message at the top).', 'error');
    } finally {
      pending = false;
      el('btn-histogram').disabled = false;
      el('chart').setAttribute('aria-busy', 'false');
    }
  }

  function showPicture(base64) {
    return new Promise((resolve, reject) => {
      const img = el('histogram-img');
      img.onload = () => {
        img.hidden = false;
        el('chart-placeholder').hidden = true;
        el('chart').classList.add('has-image');
        resolve();
      };
      img.onerror = () => reject(new D.api.RequestError('POST /histogram: the answer is not a picture.'));
      img.src = `data:image/png;base64,${base64}`;
    });
  }

  function onSelectionChange() {
    if (shownFor && shownFor !== selectionText(D.explorer.selection())) {
      status('The selection changed; press “Show histogram” to update the chart.');
    }
  }

  function init() {
    MARKERS.forEach(wireMarker);
    el('btn-histogram').addEventListener('click', show);
    D.settings.onChange(place);
    D.config.onLoad(place);
    D.log.onBatches(onBatches);
    D.explorer.onChange(onSelectionChange);
    place();
  }

  D.histogram = { init, show };
})();
