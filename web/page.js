// The browser page: a dropped or chosen mesh file goes into the module's
// own file system and is checked there by the tool's code (WebCheck.cpp);
// the page shows what the module answers, as it answers it. Nothing is
// sent anywhere: the module comes from this page, and so does the file.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const wasmText = $('module-wasm').textContent.trim();
  const wasmBinary = Uint8Array.from(atob(wasmText), (c) => c.charCodeAt(0));
  let module = null;
  const ready = createStlgeoutils({ wasmBinary }).then((m) => {
    module = m;
    module.FS.mkdir('/checks');
    document.body.dataset.ready = '1';
  });

  let checks = 0;       // checks done, so a script can wait for the next one
  let lastFiles = null;  // checked again when the merge option changes
  let results = [];     // of the last check

  // The module's answer to a call: a text, or bytes (its size asked for).
  const call = (name, args) => module.ccall(name, 'number', args.map((a) => typeof a === 'string' ? 'string' : 'number'), args);
  const textOf = (pointer) => module.UTF8ToString(pointer);
  const bytesOf = (pointer) => module.HEAPU8.slice(pointer, pointer + module._qstlgeo_answer_size());

  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // A body's STL is made when its link is first followed, not for every body up front.
  function bodyLink(index, rank, file) {
    const a = element('a', '', `${file.name} (${file.triangles} ${file.triangles === 1 ? 'triangle' : 'triangles'})`);
    a.href = '#';
    a.download = file.name;
    a.dataset.rank = String(rank);
    a.addEventListener('click', (event) => {
      if (a.dataset.ready === '1') return;
      event.preventDefault();
      const stl = bytesOf(call('qstlgeo_body_stl', [index, rank]));
      a.href = URL.createObjectURL(new Blob([stl], { type: 'model/stl' }));
      a.dataset.ready = '1';
      a.click();
    });
    return a;
  }

  function showView(index) {
    const view = $('view');
    view.srcdoc = textOf(call('qstlgeo_view_page', [index]));
    view.hidden = false;
  }

  function show(answer) {
    const out = $('results');
    out.replaceChildren();
    const select = $('object');
    select.replaceChildren();
    select.hidden = true;
    if (answer.error !== undefined) {
      out.append(element('pre', 'error', answer.error));
      $('view').hidden = true;
      $('view').removeAttribute('srcdoc');
      delete document.body.dataset.bodies;
      return;
    }
    results = answer.results;
    let bodies = 0;
    results.forEach((r, index) => {
      bodies += r.bodies;
      const mesh = element('div', 'mesh');
      mesh.dataset.index = String(index);
      mesh.append(element('pre', 'line', r.line));
      if (r.table) mesh.append(element('pre', 'table', r.table.replace(/\n$/, '')));
      const files = element('div', 'files');
      files.append(element('span', '', r.files.length === 1 ? 'As STL:' : 'Split into STL files:'));
      r.files.forEach((file, k) => files.append(bodyLink(index, k + 1, file)));
      mesh.append(files);
      out.append(mesh);
      select.append(new Option(`view: ${r.name}`, String(index)));
    });
    select.hidden = results.length < 2;
    if (results.length > 0) showView(0);
    document.body.dataset.bodies = String(bodies);
  }

  // Of several files handed over together, the mesh is the first one named
  // as a mesh format (else the first); the others lie beside it, where a
  // glTF file finds its buffers.
  const meshName = /\.(stl|obj|off|ply|gltf|glb|3mf|amf)$/i;

  async function check(files) {
    files = [...files];
    if (files.length === 0) return;
    lastFiles = files;
    const file = files.find((f) => meshName.test(f.name)) || files[0];
    $('results').replaceChildren(element('pre', '', `checking ${file.name} ...`));
    const contents = await Promise.all(files.map(async (f) => new Uint8Array(await f.arrayBuffer())));
    await ready;
    // A directory of its own for each check; the tool's lines name the file as given.
    const dir = `/checks/${checks + 1}`;
    // "-" would be the tool's standard input; the name is only a hint of the format.
    const nameOf = (f) => (f.name && f.name !== '-' ? f.name : 'mesh');
    const written = [];
    module.FS.mkdir(dir);
    let answer;
    try {
      files.forEach((f, k) => {
        const where = `${dir}/${nameOf(f)}`;
        if (written.includes(where)) return;
        module.FS.writeFile(where, contents[k]);
        written.push(where);
      });
      module.FS.chdir(dir);
      answer = JSON.parse(textOf(call('qstlgeo_check', [nameOf(file), $('merge').checked ? 1 : 0])));
    } finally {
      written.forEach((where) => module.FS.unlink(where));
      module.FS.chdir('/');
      module.FS.rmdir(dir);
    }
    show(answer);
    document.body.dataset.checks = String(++checks);
  }

  // Emptied once taken, so that choosing the same file again checks it again.
  $('file').addEventListener('change', () => {
    const files = [...$('file').files];
    $('file').value = '';
    check(files);
  });
  $('merge').addEventListener('change', () => { if (lastFiles) check(lastFiles); });
  $('object').addEventListener('change', () => showView(Number($('object').value)));
  const drop = document.body;
  drop.addEventListener('dragover', (event) => { event.preventDefault(); $('drop').classList.add('over'); });
  drop.addEventListener('dragleave', () => $('drop').classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    $('drop').classList.remove('over');
    check(event.dataTransfer.files);
  });
})();
