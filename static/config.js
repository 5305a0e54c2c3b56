// The instrument configuration form: GET /setup fills it, Save posts the
// whole record as the field "Setup" and then reads it back, because the
// server answers a change with an empty body whatever happened; whether the
// values took is told by the record read back and by the log.
(function () {
  'use strict';
  const D = (window.Densora = window.Densora || {});
  const { request, requestJson, isObject } = D.api;

  // The 24 keys in the record's order, grouped for the form.
  // int: a JSON integer; min/max: limits the server enforces or that make sense.
  const GROUPS = [
    {
      title: 'Geometry',
      fields: [
        { key: 'SrcHeight', label: 'Source height', unit: 'cm' },
        { key: 'CoreHeight', label: 'Core underside height', unit: 'cm' },
      ],
    },
    {
      title: 'Detector',
      fields: [
        { key: 'HeightPxDet', label: 'Height', unit: 'px', int: true },
        { key: 'WidthPxDet', label: 'Width', unit: 'px', int: true },
        { key: 'CmPerPx', label: 'Pixel pitch', unit: 'cm/px' },
        { key: 'Bits', label: 'Bit depth', unit: 'bits', int: true, min: 0 },
      ],
    },
    {
      title: 'Histogram',
      fields: [
        { key: 'Nbins', label: 'Bins', unit: '', int: true, min: 1 },
        { key: 'HeightPxHist', label: 'Picture height', unit: 'px', int: true },
        { key: 'WidthPxHist', label: 'Picture width', unit: 'px', int: true },
        { key: 'R', label: 'Bar red', unit: '0–255', int: true, min: 0, max: 255 },
        { key: 'G', label: 'Bar green', unit: '0–255', int: true, min: 0, max: 255 },
        { key: 'B', label: 'Bar blue', unit: '0–255', int: true, min: 0, max: 255 },
      ],
      swatch: true,
    },
    {
      title: 'Axis detection',
      fields: [
        { key: 'ThreshFrac', label: 'Dark threshold', unit: 'of full scale' },
        { key: 'GapMinFrac', label: 'Shadow width min', unit: 'of diameter' },
        { key: 'GapMaxFrac', label: 'Shadow width max', unit: 'of diameter' },
        { key: 'Nmass', label: 'Darkness weight exponent', unit: '' },
        { key: 'FilterSteps', label: 'Filter passes', unit: '', int: true },
        { key: 'MaxTheta', label: 'Largest angle', unit: 'deg' },
      ],
    },
    {
      title: 'Correction',
      fields: [
        { key: 'Tmin', label: 'Normalise from thickness', unit: 'cm' },
        { key: 'Tedge', label: 'Rim below thickness', unit: 'cm' },
      ],
    },
    {
      title: 'Scale bar',
      fields: [
        { key: 'Motion', label: 'Motion band height', unit: 'cm at core' },
        { key: 'ScaleWidth', label: 'Scale width', unit: 'cm at core' },
        { key: 'RoiWidth', label: 'Motion band width', unit: 'cm at core' },
        { key: 'BorderPx', label: 'Frame thickness', unit: 'px', int: true },
      ],
    },
  ];
  const ORDER = [
    'SrcHeight', 'CoreHeight', 'Motion', 'HeightPxDet', 'WidthPxDet', 'CmPerPx', 'Bits', 'Nbins',
    'HeightPxHist', 'WidthPxHist', 'R', 'G', 'B', 'ThreshFrac', 'GapMinFrac', 'GapMaxFrac', 'Nmass',
    'FilterSteps', 'MaxTheta', 'Tmin', 'Tedge', 'BorderPx', 'ScaleWidth', 'RoiWidth',
  ];
  const FIELDS = new Map(GROUPS.flatMap((g) => g.fields).map((f) => [f.key, f]));

  let loaded = null; // the record as last read from the server
  const listeners = new Set();
  const el = (id) => document.getElementById(id);
  const input = (key) => el(`cfg-${key}`);

  function validConfig(v) {
    return isObject(v) && ORDER.every((k) => typeof v[k] === 'number');
  }

  function build() {
    const host = el('config-groups');
    for (const group of GROUPS) {
      const fs = document.createElement('fieldset');
      const legend = document.createElement('legend');
      legend.textContent = group.title;
      fs.append(legend);
      for (const f of group.fields) {
        const label = document.createElement('label');
        label.className = 'field';
        label.htmlFor = `cfg-${f.key}`;
        const name = document.createElement('span');
        name.className = 'field-name';
        name.textContent = f.label;
        const code = document.createElement('code');
        code.textContent = f.key;
        name.append(' ', code);
        const wrap = document.createElement('span');
        wrap.className = 'with-unit';
        const inp = document.createElement('input');
        inp.type = 'number';
        inp.id = `cfg-${f.key}`;
        inp.name = f.key;
        inp.required = true;
        inp.step = f.int ? '1' : 'any';
        inp.inputMode = f.int ? 'numeric' : 'decimal';
        if (f.min !== undefined) inp.min = String(f.min);
        if (f.max !== undefined) inp.max = String(f.max);
        inp.addEventListener('input', onInput);
        wrap.append(inp);
        // Always present, so the inputs of a group line up.
        const unit = document.createElement('span');
        unit.className = 'unit';
        unit.textContent = f.unit;
        wrap.append(unit);
        label.append(name, wrap);
        fs.append(label);
      }
      if (group.swatch) {
        const sw = document.createElement('div');
        sw.className = 'swatch-row';
        sw.innerHTML = '<span class="swatch" id="cfg-swatch" aria-hidden="true"></span><span class="muted" id="cfg-swatch-text"></span>';
        fs.append(sw);
      }
      host.append(fs);
    }
  }

  function onInput(ev) {
    ev.target.removeAttribute('aria-invalid');
    updateSwatch();
    updateDirty();
  }

  function updateSwatch() {
    const c = ['R', 'G', 'B'].map((k) => Math.min(255, Math.max(0, Number(input(k).value) || 0)));
    el('cfg-swatch').style.background = `rgb(${c.join(',')})`;
    el('cfg-swatch-text').textContent = `Bar colour rgb(${c.join(', ')})`;
  }

  function updateDirty() {
    const dirty = loaded !== null && ORDER.some((k) => Number(input(k).value) !== loaded[k] || input(k).value === '');
    el('config-dirty').hidden = !dirty;
  }

  function fill(cfg, keepKeys = []) {
    for (const k of ORDER) {
      if (!keepKeys.includes(k)) input(k).value = String(cfg[k]);
    }
    updateSwatch();
    updateDirty();
  }

  function status(kind, parts) {
    const box = el('config-status');
    box.className = `note ${kind}`;
    box.replaceChildren();
    for (const p of parts) {
      const div = document.createElement('div');
      div.textContent = p;
      box.append(div);
    }
  }

  async function load() {
    try {
      const cfg = await requestJson('/setup', {}, validConfig);
      D.problems.clear('config');
      loaded = cfg;
      fill(cfg);
      for (const fn of listeners) fn(cfg);
      return cfg;
    } catch (err) {
      D.report('config', err);
      return null;
    }
  }

  // Reads the form; returns { value } or { errors } naming the bad fields.
  function readForm() {
    const value = {};
    const errors = [];
    for (const k of ORDER) {
      const f = FIELDS.get(k);
      const inp = input(k);
      const text = inp.value.trim();
      const n = Number(text);
      let ok = text !== '' && Number.isFinite(n);
      if (ok && f.int) ok = Number.isSafeInteger(n);
      if (ok && f.min !== undefined) ok = n >= f.min;
      if (ok && f.max !== undefined) ok = n <= f.max;
      if (ok) inp.removeAttribute('aria-invalid');
      else inp.setAttribute('aria-invalid', 'true');
      if (ok) value[k] = n;
      else {
        const range = f.max !== undefined ? ` from ${f.min} to ${f.max}` : f.min !== undefined ? ` of at least ${f.min}` : '';
        errors.push(`${f.label} (${k}) needs ${f.int ? 'a whole number' : 'a number'}${range}.`);
      }
    }
    return errors.length ? { errors } : { value };
  }

  async function save(ev) {
    ev.preventDefault();
    const form = readForm();
    if (form.errors) {
      status('error', ['Not saved:', ...form.errors]);
      const bad = el('config-groups').querySelector('[aria-invalid]');
      if (bad) bad.focus();
      return;
    }
    const sent = form.value;
    const button = el('btn-config-save');
    button.disabled = true;
    status('', ['Saving…']);
    try {
      const mark = await D.log.mark();
      // JSON.stringify writes whole numbers without a fraction, as the
      // integer fields need.
      await request('/setup', { method: 'POST', form: { Setup: JSON.stringify(sent) } });
      const now = await requestJson('/setup', {}, validConfig);
      let lines = [];
      try {
        lines = (await D.log.fetchSince(mark)).lines.map((l) => l.text);
      } catch (err) {
        D.report('log', err);
      }
      D.problems.clear('config');
      const refused = ORDER.filter((k) => now[k] !== sent[k]);
      const updated = lines.includes('Setup updated.');
      const explanation = lines.filter((t) => t !== 'Setup updated.');
      loaded = now;
      fill(now, refused);
      for (const k of refused) input(k).setAttribute('aria-invalid', 'true');
      for (const fn of listeners) fn(now);
      if (refused.length === 0 && updated) {
        status('ok', ['Saved. The server uses the new values and wrote them to setup.cfg.']);
      } else if (refused.length === 0) {
        status('warning', [
          'The server uses the new values, but did not report them saved:',
          ...(explanation.length ? explanation : ['(the log explains nothing)']),
        ]);
      } else {
        status('error', [
          `The server kept its previous value for ${refused.join(', ')}.`,
          ...(explanation.length ? explanation.map((t) => `Log: ${t}`) : ['The log explains nothing.']),
        ]);
      }
    } catch (err) {
      D.report('config', err);
      status('error', ['Not saved: the server could not be asked (see the message at the top).']);
    } finally {
      button.disabled = false;
    }
  }

  function init() {
    build();
    el('config-form').addEventListener('submit', save);
    el('btn-config-reload').addEventListener('click', async () => {
      if (await load()) status('', ['Reloaded from the server.']);
    });
    return load();
  }

  D.config = {
    init,
    load,
    current: () => loaded,
    onLoad: (fn) => listeners.add(fn),
    KEYS: ORDER,
  };
})();
