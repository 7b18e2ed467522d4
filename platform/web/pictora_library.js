// The browser's side of the platform layer, linked with --js-library: HTTP
// through fetch(), the persistent file system's copies to IndexedDB, the
// notification permission and the Back button. The C++ side polls these
// from the frame loop; nothing here calls into the program.
mergeInto(LibraryManager.library, {
  $PictoraFetch: {next: 1, transfers: {}},

  // Starts a request; returns its id. `headers` is JSON: [[name, value], ...].
  pictora_fetch_start__deps: ['$PictoraFetch'],
  pictora_fetch_start: function(method, url, headers, body, bodyLength, connectMs, timeoutMs) {
    var id = PictoraFetch.next++;
    var t = {done: false, status: 0, error: '', headers: '', body: new Uint8Array(0), controller: new AbortController()};
    PictoraFetch.transfers[id] = t;
    var verb = UTF8ToString(method);
    var init = {method: verb, headers: JSON.parse(UTF8ToString(headers)), signal: t.controller.signal,
                credentials: 'same-origin', redirect: 'follow', cache: 'no-store'};
    if (verb !== 'GET' && verb !== 'HEAD') init.body = HEAPU8.slice(body, body + bodyLength);
    var fail = function(text) {
      if (t.done) return;
      t.done = true;
      t.status = 0;
      t.error = text;
      clearTimeout(t.connectTimer);
      clearTimeout(t.timer);
    };
    // fetch() has no connection timeout of its own: the first answer line
    // must come within connectMs.
    if (connectMs > 0) t.connectTimer = setTimeout(function() { t.why = 'Connection timed out'; t.controller.abort(); }, connectMs);
    if (timeoutMs > 0) t.timer = setTimeout(function() { t.why = 'Timed out'; t.controller.abort(); }, timeoutMs);
    fetch(UTF8ToString(url), init).then(function(response) {
      clearTimeout(t.connectTimer);
      var lines = '';
      response.headers.forEach(function(value, name) { lines += name + ': ' + value + '\n'; });
      t.headers = lines;
      t.status = response.status;
      return response.arrayBuffer();
    }).then(function(buffer) {
      if (t.done) return;
      t.body = new Uint8Array(buffer);
      t.done = true;
      clearTimeout(t.timer);
    }).catch(function(e) {
      fail(t.why || (e && e.message ? e.message : String(e)));
    });
    return id;
  },

  // 0 while running, 1 once ended, -1 for an unknown id.
  pictora_fetch_state__deps: ['$PictoraFetch'],
  pictora_fetch_state: function(id) {
    var t = PictoraFetch.transfers[id];
    return t ? (t.done ? 1 : 0) : -1;
  },
  pictora_fetch_status__deps: ['$PictoraFetch'],
  pictora_fetch_status: function(id) { return PictoraFetch.transfers[id].status; },
  pictora_fetch_body_length__deps: ['$PictoraFetch'],
  pictora_fetch_body_length: function(id) { return PictoraFetch.transfers[id].body.length; },
  pictora_fetch_copy_body__deps: ['$PictoraFetch'],
  pictora_fetch_copy_body: function(id, target) { HEAPU8.set(PictoraFetch.transfers[id].body, target); },
  // The answer's headers ("name: value" lines) or the error text, in a
  // buffer the caller frees.
  pictora_fetch_headers__deps: ['$PictoraFetch'],
  pictora_fetch_headers: function(id) { return allocateUTF8(PictoraFetch.transfers[id].headers); },
  pictora_fetch_error__deps: ['$PictoraFetch'],
  pictora_fetch_error: function(id) { return allocateUTF8(PictoraFetch.transfers[id].error); },
  // Ends a transfer (aborted when still running) and forgets it.
  pictora_fetch_forget__deps: ['$PictoraFetch'],
  pictora_fetch_forget: function(id) {
    var t = PictoraFetch.transfers[id];
    if (!t) return;
    if (!t.done) { t.why = 'Aborted'; t.controller.abort(); }
    clearTimeout(t.connectTimer);
    clearTimeout(t.timer);
    delete PictoraFetch.transfers[id];
  },

  // The data folder's copy in IndexedDB. The program calls
  // pictora_storage_sync after every committed write; once the frame is
  // over, the files changed since the last copy are read at once (one
  // committed state) and written in one IndexedDB transaction, so the copy
  // holds all of it or none. A write during a copy asks for one more copy.
  // Module.pictoraStored tells the page when every committed write is in.
  $PictoraStorage: {
    scheduled: false, busy: false, again: false,
    known: {},        // path -> modification time (ms) of what IndexedDB holds
    lastCopy: 0,      // when the last copy read the files
    // After the first fill from IndexedDB: the files as they are stored.
    remember: function(mountpoint) {
      IDBFS.getLocalSet(FS.lookupPath(mountpoint).node.mount, function(error, local) {
        if (error) return;
        for (var path in local.entries) PictoraStorage.known[path] = local.entries[path].timestamp.getTime();
      });
    },
    copy: function() {
      var self = PictoraStorage;
      var mount = FS.lookupPath('/data').node.mount;
      var done = function(error) {
        self.busy = false;
        if (error) console.error('pictora: copying the data folder to IndexedDB failed: ' + error);
        if (self.again || error) {
          self.again = false;
          _pictora_storage_sync();
        } else {
          Module.pictoraStored = true;
        }
      };
      self.busy = true;
      var changed = [], removed = [];
      var since = self.lastCopy;
      self.lastCopy = Date.now();
      try {
        IDBFS.getLocalSet(mount, function(error, local) {
          if (error) throw error;
          for (var path in local.entries) {
            var time = local.entries[path].timestamp.getTime();
            // A file written in the same millisecond as the last copy may
            // carry its time: taken again.
            if (self.known[path] === time && time < since) continue;
            IDBFS.loadLocalEntry(path, function(error, entry) {
              if (error) throw error;
              // MEMFS changes a file's bytes in place: the copy keeps its own.
              if (entry.contents) entry.contents = entry.contents.slice();
              changed.push([path, entry]);
            });
          }
          for (var known in self.known) if (!local.entries[known]) removed.push(known);
        });
      } catch (e) {
        return done(e);
      }
      if (!changed.length && !removed.length) return done(null);
      IDBFS.getDB(mount.mountpoint, function(error, db) {
        if (error) return done(error);
        var transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        changed.forEach(function(c) { store.put(c[1], c[0]); });
        removed.forEach(function(path) { store.delete(path); });
        transaction.oncomplete = function() {
          changed.forEach(function(c) { self.known[c[0]] = c[1].timestamp.getTime(); });
          removed.forEach(function(path) { delete self.known[path]; });
          done(null);
        };
        transaction.onabort = function() { done(transaction.error || 'the transaction was aborted'); };
      });
    },
  },
  $PictoraStorage__deps: ['$IDBFS', 'pictora_storage_sync'],
  pictora_storage_sync__deps: ['$PictoraStorage'],
  pictora_storage_sync: function() {
    Module.pictoraStored = false;
    if (PictoraStorage.busy) {
      PictoraStorage.again = true;
      return;
    }
    if (PictoraStorage.scheduled) return;
    PictoraStorage.scheduled = true;
    setTimeout(function() {
      PictoraStorage.scheduled = false;
      PictoraStorage.copy();
    }, 0);
  },
  // The browser's notification permission: 0 granted, 1 not asked yet,
  // 2 refused (or no notifications in this browser).
  pictora_notification_permission: function() {
    if (typeof Notification === 'undefined') return 2;
    return Notification.permission === 'granted' ? 0 : Notification.permission === 'default' ? 1 : 2;
  },
  // Asks for the permission; the browser shows its question only shortly
  // after a tap, so this is called from one.
  pictora_notification_request: function() {
    if (typeof Notification !== 'undefined' && Notification.permission === 'default') Notification.requestPermission();
  },
  // Shows a notification; a tap on it brings the page to the front.
  pictora_notification_show: function(title, body) {
    if (typeof Notification === 'undefined' || Notification.permission !== 'granted') return 0;
    var n = new Notification(UTF8ToString(title), {body: UTF8ToString(body)});
    n.onclick = function() { window.focus(); n.close(); };
    return 1;
  },

  // Frame timing for the page and the budgets benchmark: Module.pictoraFrames
  // holds the time of the first drawn frame (ms since the page opened), and
  // the work time and end of the latest frames.
  pictora_frame_begin: function() { Module.pictoraFrameStart = performance.now(); },
  pictora_frame_end: function() {
    var now = performance.now();
    var stats = Module.pictoraFrames = Module.pictoraFrames || {count: 0, first: now, times: [], ends: []};
    stats.count++;
    stats.times.push(now - Module.pictoraFrameStart);
    stats.ends.push(now);
    if (stats.times.length > 2000) {
      stats.times.shift();
      stats.ends.shift();
    }
  },

  pictora_online: function() { return navigator.onLine ? 1 : 0; },
  // Opens an address in a new tab; 0 when the browser blocked it.
  pictora_open_url: function(url) {
    var opened = window.open(UTF8ToString(url), '_blank');
    if (!opened) return 0;
    opened.opener = null;  // the new tab cannot reach this page
    return 1;
  },

  // How many times the browser's Back was used since the last call. (Its
  // dependencies are what SDL's sound code calls from its own scripts
  // without naming them: a link of SDL from outside emscripten's ports
  // would leave them out.)
  pictora_take_back_presses__deps: ['$autoResumeAudioContext', '$dynCall'],
  pictora_take_back_presses: function() {
    var presses = Module.pictoraBackPresses || 0;
    Module.pictoraBackPresses = 0;
    return presses;
  },
});
