// Processing a batch: POST /processing answers only when the whole batch is
// done, so progress comes from the batches that GET /log reports meanwhile,
// and the summary from the finished batch and the log lines of the request.
(function () {
  'use strict';
  const D = (window.Densora = window.Densora || {});
  const { request, selectionText } = D.api;

  let pending = false;
  let batchFloor = 0;
  let otherRunning = false;
  const ownIds = new Set(); // batches this page started
  const el = (id) => document.getElementById(id);

  function status(text, kind = '') {
    const s = el('process-status');
    s.textContent = text;
    s.className = `note ${kind}`;
  }

  function ourBatch(batches) {
    const mine = batches.filter((b) => b.kind === 'processing' && b.id > batchFloor);
    return mine.length ? mine[mine.length - 1] : null;
  }

  function updateButton() {
    el('btn-process').disabled = pending || otherRunning;
  }

  function showProgress(b) {
    const bar = el('process-progress');
    bar.hidden = false;
    if (!b || !(b.total > 0)) {
      bar.removeAttribute('value'); // indeterminate until the batch is known
      return;
    }
    bar.max = b.total;
    bar.value = Math.min(b.done, b.total);
    bar.setAttribute('aria-valuetext', `${b.done} of ${b.total} files`);
    const skipped = Array.isArray(b.skipped) ? b.skipped.length : 0;
    status(`Processing: ${b.done} of ${b.total} files done (${b.written} written, ${skipped} skipped)…`);
  }

  function onBatches(batches) {
    if (pending) {
      const b = ourBatch(batches);
      if (b) {
        ownIds.add(b.id);
        showProgress(b);
      }
    }
    otherRunning = batches.some((b) => b.kind === 'processing' && b.finished === false && !ownIds.has(b.id));
    el('process-busy-note').hidden = !otherRunning;
    updateButton();
  }

  function renderSummary(batch, lines, outDir) {
    const box = el('process-summary');
    box.replaceChildren();
    box.hidden = false;
    const finished = lines.includes('Finished processing images.');
    const head = document.createElement('p');
    if (batch) {
      const skipped = Array.isArray(batch.skipped) ? batch.skipped : [];
      head.innerHTML = '';
      const strong = (t) => {
        const s = document.createElement('strong');
        s.textContent = t;
        return s;
      };
      head.append(
        strong(String(batch.written)),
        ` of ${batch.total} file${batch.total === 1 ? '' : 's'} written`,
        outDir ? ' to ' : '',
      );
      if (outDir) {
        const code = document.createElement('code');
        code.textContent = outDir;
        head.append(code);
      }
      head.append(', ', strong(String(skipped.length)), ' skipped.');
      box.append(head);
      box.classList.toggle('has-skips', skipped.length > 0);
      if (skipped.length) {
        const ul = document.createElement('ul');
        ul.className = 'skipped';
        for (const s of skipped) {
          const li = document.createElement('li');
          const name = document.createElement('span');
          name.className = 'file';
          name.textContent = s.file;
          li.append(name, ` — ${s.reason}`);
          ul.append(li);
        }
        box.append(ul);
      }
      status(finished || batch.finished ? 'Finished processing images.' : 'The server answered before the batch was reported finished.', finished || batch.finished ? 'ok' : 'warning');
      return;
    }
    // No batch was reported: the request was refused before it began.
    box.classList.add('has-skips');
    head.textContent = finished ? 'The batch finished, but the server reported no counts.' : 'Processing did not start.';
    box.append(head);
    const why = lines.filter((t) => t !== 'Finished processing images.');
    if (why.length) {
      const ul = document.createElement('ul');
      ul.className = 'skipped';
      for (const t of why.slice(-6)) {
        const li = document.createElement('li');
        li.textContent = t;
        ul.append(li);
      }
      box.append(ul);
    }
    const reason = why.length ? 'the log says why' : 'the server logged no reason';
    status(finished ? 'Finished processing images.' : `Processing did not start; ${reason}.`, finished ? 'ok' : 'error');
  }

  async function run() {
    if (pending) return;
    const names = D.explorer.selection();
    if (names.length === 0) {
      status('Select one or more images first.', 'warning');
      return;
    }
    const problems = D.settings.problems();
    if (problems.length) {
      status(problems.join(' '), 'error');
      const bad = el('settings-form').querySelector('[aria-invalid], #CoreDiameter');
      if (bad) bad.focus();
      return;
    }
    const settings = D.settings.value();
    pending = true;
    updateButton();
    el('process-summary').hidden = true;
    el('processing').setAttribute('aria-busy', 'true');
    status(`Starting ${names.length} image${names.length === 1 ? '' : 's'}…`);
    showProgress(null);
    batchFloor = D.log.batches().reduce((max, b) => Math.max(max, b.id), 0);
    const mark = await D.log.mark();
    const root = D.explorer.root();
    const outDir = settings.FolderName ? `${root.replace(/\/$/, '')}/${settings.FolderName}` : root;
    try {
      await request('/processing', {
        method: 'POST',
        form: { Selected: selectionText(names), Settings: JSON.stringify(settings) },
      });
      D.problems.clear('processing');
      let after = { lines: [], batches: [] };
      try {
        after = await D.log.fetchSince(mark);
      } catch (err) {
        D.report('log', err);
      }
      const batch = ourBatch(after.batches);
      if (batch) ownIds.add(batch.id);
      if (batch) showProgress(batch);
      else el('process-progress').hidden = true;
      renderSummary(batch, after.lines.map((l) => l.text), outDir);
    } catch (err) {
      D.report('processing', err);
      el('process-progress').hidden = true;
      status('Processing failed: the server did not answer (see the message at the top). Files may be partly written.', 'error');
    } finally {
      pending = false;
      el('processing').setAttribute('aria-busy', 'false');
      updateButton();
    }
  }

  function init() {
    el('btn-process').addEventListener('click', run);
    D.log.onBatches(onBatches);
  }

  D.processing = { init, run };
})();
