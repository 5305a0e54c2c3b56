// The processing settings, sent with every processing request as the JSON
// field "Settings" and remembered in localStorage between visits.
(function () {
  'use strict';
  const D = (window.Densora = window.Densora || {});

  const STORE_KEY = 'densora.processingSettings';
  const FRACTIONS = ['IlowFrac', 'IpeakFrac', 'IhighFrac'];
  const NUMBERS = ['CoreDiameter', 'AxisAngle', 'AxisOffset', ...FRACTIONS];
  const TEXTS = ['FolderName', 'FileAppend'];
  const DEFAULTS = {
    CoreType: 'FR',
    CoreDiameter: '',
    AxisMethod: 'autoDetect',
    AxisAngle: '0',
    AxisOffset: '0',
    IlowFrac: '0.05',
    IpeakFrac: '0.4',
    IhighFrac: '0.9',
    FolderName: '',
    FileAppend: '',
  };

  const listeners = new Set();
  const el = (id) => document.getElementById(id);
  const form = () => el('settings-form');

  function radio(name) {
    const checked = form().querySelector(`input[name="${name}"]:checked`);
    return checked ? checked.value : '';
  }

  function setRadio(name, value) {
    for (const r of form().querySelectorAll(`input[name="${name}"]`)) r.checked = r.value === value;
  }

  // The form as stored: every value as the text the operator typed.
  function snapshot() {
    const s = { CoreType: radio('CoreType'), AxisMethod: radio('AxisMethod') };
    for (const k of [...NUMBERS, ...TEXTS]) s[k] = el(k).value;
    return s;
  }

  function restore() {
    let stored = {};
    try {
      stored = JSON.parse(localStorage.getItem(STORE_KEY) || '{}') || {};
    } catch (err) {
      stored = {};
    }
    const s = { ...DEFAULTS };
    for (const k of Object.keys(DEFAULTS)) if (typeof stored[k] === 'string') s[k] = stored[k];
    setRadio('CoreType', s.CoreType === 'HR' ? 'HR' : 'FR');
    setRadio('AxisMethod', s.AxisMethod === 'manual' ? 'manual' : 'autoDetect');
    for (const k of [...NUMBERS, ...TEXTS]) el(k).value = s[k];
  }

  function persist() {
    try {
      localStorage.setItem(STORE_KEY, JSON.stringify(snapshot()));
    } catch (err) {
      // Storage may be full or switched off; the settings still work.
    }
  }

  function num(key) {
    const text = el(key).value.trim();
    return text === '' ? NaN : Number(text);
  }

  // Problems that stop processing, as sentences.
  function problems() {
    const out = [];
    const d = num('CoreDiameter');
    if (!(d > 0)) out.push('Enter the core diameter (cm, above 0).');
    if (radio('AxisMethod') === 'manual') {
      if (!Number.isFinite(num('AxisAngle'))) out.push('Enter the axis angle (deg).');
      if (!Number.isFinite(num('AxisOffset'))) out.push('Enter the axis offset (cm).');
    }
    for (const k of FRACTIONS) {
      if (!Number.isFinite(num(k))) out.push('Enter all three window fractions.');
    }
    return [...new Set(out)];
  }

  function windowOrdered() {
    const [lo, pk, hi] = FRACTIONS.map(num);
    return lo < pk && pk < hi;
  }

  function update() {
    const manual = radio('AxisMethod') === 'manual';
    el('axis-fixed').hidden = !manual;
    const fr = FRACTIONS.map(num);
    const finite = fr.every(Number.isFinite);
    el('window-warning').hidden = !finite || windowOrdered();
    const outside = finite && fr.some((v) => v < 0 || v > 1);
    el('window-warning').textContent = outside
      ? 'The window fractions should lie from 0 to 1, with low < peak < high.'
      : 'The window should satisfy low < peak < high.';
    if (outside) el('window-warning').hidden = false;
    for (const k of FRACTIONS) {
      const v = num(k);
      if (Number.isFinite(v)) el(k).removeAttribute('aria-invalid');
      else el(k).setAttribute('aria-invalid', 'true');
    }
    const p = problems();
    el('settings-problems').hidden = p.length === 0;
    el('settings-problems').textContent = p.join(' ');
    persist();
    for (const fn of listeners) fn();
  }

  // The JSON object for the field "Settings".
  function value() {
    const manual = radio('AxisMethod') === 'manual';
    const orZero = (k) => (Number.isFinite(num(k)) ? num(k) : 0);
    return {
      CoreType: radio('CoreType') === 'HR' ? 'HR' : 'FR',
      CoreDiameter: num('CoreDiameter'),
      AxisMethod: manual ? 'manual' : 'autoDetect',
      AxisAngle: orZero('AxisAngle'),
      AxisOffset: orZero('AxisOffset'),
      IlowFrac: num('IlowFrac'),
      IpeakFrac: num('IpeakFrac'),
      IhighFrac: num('IhighFrac'),
      FolderName: el('FolderName').value,
      // Empty: the server appends "_processed".
      FileAppend: el('FileAppend').value,
    };
  }

  // Sets one window fraction from the histogram markers.
  function setFraction(key, v) {
    el(key).value = String(Math.round(v * 1000) / 1000);
    update();
  }

  function init() {
    restore();
    form().addEventListener('input', update);
    form().addEventListener('change', update);
    form().addEventListener('submit', (ev) => ev.preventDefault());
    update();
  }

  D.settings = {
    init,
    value,
    problems,
    windowOrdered,
    fraction: num,
    setFraction,
    FRACTIONS,
    onChange: (fn) => listeners.add(fn),
  };
})();
