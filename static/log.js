// The server's log, polled from GET /log?after=N and shown live in the page,
// so that a refusal or a skipped file is visible where the operator works.
(function () {
  'use strict';
  const D = (window.Densora = window.Densora || {});
  const { requestJson, isObject } = D.api;

  const POLL_MS = 700;
  const RETRY_MS = 2000;
  const MAX_SHOWN = 2000;

  // Lines that report a failure; they are marked so they stand out.
  const PROBLEM_RE =
    /error|invalid|unable|not present|not gray16|will not be processed|no images selected|cannot|failed|no such|denied|only get and post|unsupported|malformed|missing|too large|not enough|^tiff:|^(open|read|stat|write|mkdir|rename) /i;
  // Reasons of skipped files, as the batches report them: lines holding one
  // are marked too, whatever their wording.
  const skipReasons = new Set();

  let after = 0; // newest seq seen
  let batches = [];
  const listeners = new Set();

  function validLog(v) {
    return (
      isObject(v) &&
      Number.isInteger(v.next) &&
      Array.isArray(v.lines) &&
      v.lines.every((l) => isObject(l) && Number.isInteger(l.seq) && typeof l.text === 'string') &&
      Array.isArray(v.batches) &&
      v.batches.every((b) => isObject(b) && Number.isInteger(b.id) && typeof b.kind === 'string')
    );
  }

  // Lines with seq > `since`, and the batches; no side effects on the view.
  function fetchSince(since) {
    return requestJson(`/log?after=${since}`, { timeoutMs: 5000 }, validLog);
  }

  function isProblem(text) {
    if (PROBLEM_RE.test(text)) return true;
    for (const r of skipReasons) if (r && text.includes(r)) return true;
    return false;
  }

  function learnSkipReasons(list) {
    let learned = false;
    for (const b of list) {
      for (const s of Array.isArray(b.skipped) ? b.skipped : []) {
        if (typeof s.reason === 'string' && !skipReasons.has(s.reason)) {
          skipReasons.add(s.reason);
          learned = true;
        }
      }
    }
    if (!learned) return;
    for (const li of document.querySelectorAll('#log-lines li:not(.problem)')) {
      const t = li.querySelector('.text');
      if (t && isProblem(t.textContent)) li.classList.add('problem');
    }
  }

  function appendLines(lines) {
    if (lines.length === 0) return;
    const list = document.getElementById('log-lines');
    const atBottom = list.scrollHeight - list.scrollTop - list.clientHeight < 24;
    const frag = document.createDocumentFragment();
    for (const line of lines) {
      const li = document.createElement('li');
      li.dataset.seq = String(line.seq);
      if (isProblem(line.text)) li.classList.add('problem');
      const time = document.createElement('time');
      const stamp = typeof line.time === 'string' ? line.time : '';
      time.textContent = stamp.includes(' ') ? stamp.slice(stamp.indexOf(' ') + 1) : stamp;
      time.title = stamp;
      const text = document.createElement('span');
      text.className = 'text';
      text.textContent = line.text;
      li.append(time, text);
      frag.append(li);
    }
    list.append(frag);
    while (list.childElementCount > MAX_SHOWN) list.firstElementChild.remove();
    if (atBottom) list.scrollTop = list.scrollHeight;
  }

  function appendNote(text) {
    appendLines([{ seq: -1, time: '', text }]);
  }

  async function pollOnce() {
    let data = await fetchSince(after);
    if (data.next < after) {
      // The server started anew: its numbering began again.
      appendNote('— the server was restarted —');
      after = 0;
      data = await fetchSince(0);
    }
    appendLines(data.lines.filter((l) => l.seq > after));
    after = Math.max(after, data.next);
    batches = data.batches;
    learnSkipReasons(batches);
    for (const fn of listeners) fn(batches);
  }

  async function loop() {
    let delay = POLL_MS;
    try {
      await pollOnce();
      D.problems.clear('log');
      D.setConnection(true, 'Connected');
    } catch (err) {
      D.report('log', err);
      D.setConnection(false, 'Server unreachable');
      delay = RETRY_MS;
    }
    setTimeout(loop, delay);
  }

  // The newest seq on the server right now, so that the lines an action
  // causes can be told from those before it.
  async function mark() {
    try {
      const data = await fetchSince(after);
      return data.next;
    } catch (err) {
      return after;
    }
  }

  D.log = {
    start: loop,
    mark,
    fetchSince,
    isProblem,
    // The newest seq the page has seen: pass it to fetchSince to get what
    // comes after an action.
    latestSeq: () => after,
    batches: () => batches,
    onBatches: (fn) => listeners.add(fn),
    clearView: () => document.getElementById('log-lines').replaceChildren(),
  };
})();
