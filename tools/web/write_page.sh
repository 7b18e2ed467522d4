#!/usr/bin/env bash
# Writes <folder>/index.html for the emscripten program <name> in <folder>:
# a canvas filling the viewport and the loader, which asks for the large files
# by their content hash ("?v=") so that pictora-server lets browsers keep them
# until the next build.
#
#   tools/web/write_page.sh FOLDER NAME TITLE
set -euo pipefail
folder="$1" name="$2" title="$3"
version() { sha256sum "$folder/$1" | cut -c1-16; }
files=""
for f in "$name.js" "$name.wasm" "$name.data"; do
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
    print: (text) => console.log(text),
    printErr: (text) => { console.error(text); },
  };
  const loader = document.createElement("script");
  loader.src = Module.locateFile("$name.js");
  document.body.appendChild(loader);
</script>
</body>
</html>
HTML
