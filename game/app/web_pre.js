// Runs before the browser build starts (linked with --pre-js): the program's
// arguments, the data folder on IndexedDB, one tab at a time, and the
// browser's Back as the game's back key.
Module.arguments = Module.arguments || ['--data-dir', '/data', '--assets-dir', '/assets', '--backend-url',
                                        location.origin];
Module.preRun = [].concat(Module.preRun || []);
Module.preRun.push(function() {
  // One tab keeps the data: a second one would copy an older state over the
  // first one's writes. A further tab waits, says so, and starts once the
  // first one is closed.
  addRunDependency('pictora-tab');
  var started = false;
  var start = function() {
    started = true;
    var note = document.getElementById('pictora-waiting');
    if (note) note.remove();
    removeRunDependency('pictora-tab');
    return new Promise(function() {});  // held as long as the page lives
  };
  if (navigator.locks) {
    navigator.locks.request('pictora-quest-data', start);
    setTimeout(function() {
      if (started) return;
      var note = document.createElement('p');
      note.id = 'pictora-waiting';
      note.textContent = 'Pictora Quest is open in another tab. It starts here once that tab is closed.';
      note.style.cssText = 'position:fixed;top:40%;left:0;right:0;text-align:center;color:#fff;font:18px sans-serif';
      document.body.appendChild(note);
    }, 500);
  } else {
    start();
  }

  // The data folder: a file system in memory, filled from IndexedDB before
  // the game reads anything and copied back after each committed write.
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('pictora-data');
  FS.syncfs(true, function(error) {
    if (error) console.error('pictora: reading the data folder from IndexedDB failed: ' + error);
    PictoraStorage.remember('/data');
    removeRunDependency('pictora-data');
  });

  // The browser's Back: a history entry of our own is kept on top, and each
  // return to the one below counts as the game's back key.
  history.pushState({pictora: true}, '');
  window.addEventListener('popstate', function() {
    Module.pictoraBackPresses = (Module.pictoraBackPresses || 0) + 1;
    history.pushState({pictora: true}, '');
  });
});
