// Talking to the server, and telling the operator when that fails.
//
// The server answers every endpoint with status 200 and reports its own
// refusals only in its log, so the page treats three things as failures of
// the exchange itself: no answer (server gone), a status other than 200, and
// an answer that cannot be understood. Each of them is shown in the error
// banner, never only in the console.
(function () {
  'use strict';
  const D = (window.Densora = window.Densora || {});

  class RequestError extends Error {}

  // Active problems, by the part of the page that met them. A later success
  // of the same part clears its entry.
  const problems = new Map();

  function renderProblems() {
    const box = document.getElementById('errors');
    const list = document.getElementById('error-list');
    list.replaceChildren();
    for (const message of problems.values()) {
      const li = document.createElement('li');
      li.textContent = message;
      list.append(li);
    }
    box.hidden = problems.size === 0;
  }

  function showProblem(key, message) {
    problems.set(key, message);
    renderProblems();
  }

  function clearProblem(key) {
    if (problems.delete(key)) renderProblems();
  }

  function clearAllProblems() {
    problems.clear();
    renderProblems();
  }

  // Sends one request and returns the body text of a 200 answer.
  // form: an object of field name -> text, sent form-encoded as a POST body.
  // timeoutMs: 0 waits as long as the server needs (batches can take long).
  async function request(path, { method = 'GET', form = null, timeoutMs = 0 } = {}) {
    const init = { method, cache: 'no-store' };
    if (form) init.body = new URLSearchParams(form); // x-www-form-urlencoded
    let timer = null;
    if (timeoutMs > 0) {
      const abort = new AbortController();
      init.signal = abort.signal;
      timer = setTimeout(() => abort.abort(), timeoutMs);
    }
    let resp;
    try {
      resp = await fetch(path, init);
    } catch (err) {
      const why = err && err.name === 'AbortError' ? 'no answer in time' : 'the server cannot be reached';
      throw new RequestError(`${method} ${path}: ${why}.`);
    } finally {
      if (timer) clearTimeout(timer);
    }
    if (resp.status !== 200) {
      throw new RequestError(`${method} ${path}: the server answered ${resp.status} ${resp.statusText}`.trim() + '.');
    }
    try {
      return await resp.text();
    } catch (err) {
      throw new RequestError(`${method} ${path}: the answer was cut off.`);
    }
  }

  // Like request, but parses JSON; `check` validates the parsed value and
  // returns false when its shape is not the expected one.
  async function requestJson(path, options, check) {
    const text = await request(path, options);
    let value;
    try {
      value = JSON.parse(text);
    } catch (err) {
      const what = text === '' ? 'an empty answer' : 'an answer that is not JSON';
      throw new RequestError(`${(options && options.method) || 'GET'} ${path}: ${what} (see the log).`);
    }
    if (check && !check(value)) {
      throw new RequestError(`${(options && options.method) || 'GET'} ${path}: the answer was not understood.`);
    }
    return value;
  }

  function isObject(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  function isStringArrayOrNull(v) {
    return v === null || (Array.isArray(v) && v.every((s) => typeof s === 'string'));
  }

  // The selection list as the server parses it: a JSON array without blanks.
  // The server strips [ ] and " and splits at commas without undoing escapes,
  // so names holding those characters or a backslash cannot be sent.
  function selectionText(names) {
    return JSON.stringify(names);
  }

  function nameIsSendable(name) {
    return !/[,\[\]"\\]/.test(name);
  }

  function setConnection(ok, text) {
    const el = document.getElementById('connection');
    el.dataset.state = ok ? 'ok' : 'down';
    el.textContent = text;
  }

  D.api = {
    RequestError,
    request,
    requestJson,
    isObject,
    isStringArrayOrNull,
    selectionText,
    nameIsSendable,
  };
  D.problems = { show: showProblem, clear: clearProblem, clearAll: clearAllProblems };
  D.setConnection = setConnection;

  // Reports an unexpected failure of an action under `key`.
  D.report = function (key, err) {
    const message = err instanceof RequestError ? err.message : `Unexpected failure: ${err && err.message ? err.message : err}`;
    showProblem(key, message);
  };
})();
