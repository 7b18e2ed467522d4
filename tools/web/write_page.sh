#!/usr/bin/env bash
# Writes <folder>/index.html for the emscripten program <name> in <folder>:
# a canvas filling the viewport and the loader, which asks for the large files
# by their content hash ("?v=") so that pictora-server lets browsers keep them
# until the next build.
# LATER names a file package (<LATER>.js and .data, from emscripten's file
# packager) that the page loads once the program runs.
#
#   tools/web/write_page.sh FOLDER NAME TITLE [LATER]
set -euo pipefail
folder="$1" name="$2" title="$3" later="${4:-}"
version() { sha256sum "$folder/$1" | cut -c1-16; }
files=""
for f in "$name.js" "$name.wasm" "$name.data" ${later:+"$later.js" "$later.data"}; do
  [ -f "$folder/$f" ] && files="$files\"$f\": \"$(version "$f")\", "
done
cat >"$folder/index.html" <<HTML
<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover, user-scalable=no">
<title>$title</title>
<style>
  html, body { margin: 0; height: 100%; background: #182030; overflow: hidden; }
  canvas { display: block; width: 100vw; height: 100vh; touch-action: none; }
</style>
</head>
<body>
<canvas id="canvas" oncontextmenu="event.preventDefault()"></canvas>
<script>
  const versions = { ${files} };
  var Module = {
    canvas: document.getElementById("canvas"),
    locateFile: (path) => versions[path] ? path + "?v=" + versions[path] : path,
    postRun: [() => { if ("$later") load("$later.js"); }],
    // Module.pictoraLaterLoaded: the package loaded after the start is in.
    monitorRunDependencies: (left) => { if (left === 0 && Module.calledRun) Module.pictoraLaterLoaded = true; },
    print: (text) => console.log(text),
    printErr: (text) => { console.error(text); },
  };
  function load(script) {
    const loader = document.createElement("script");
    loader.src = Module.locateFile(script);
    document.body.appendChild(loader);
  }
  load("$name.js");
</script>
</body>
</html>
HTML
