// Start-up of the page: wire the parts together and load the server's state.
(function () {
  'use strict';
  const D = window.Densora;

  function start() {
    document.getElementById('errors-dismiss').addEventListener('click', () => D.problems.clearAll());
    document.getElementById('btn-log-clear').addEventListener('click', () => D.log.clearView());
    D.settings.init();
    D.histogram.init();
    D.processing.init();
    D.log.start();
    D.explorer.init();
    D.config.init();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
