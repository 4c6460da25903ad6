// Four small JPEGs that each claim 8192 x 8192 pixels, loaded at once. Each is within the
// per-picture limits, so each is decoded (the missing data as grey); together they would take
// gigabytes if decoded side by side. The decoders share one memory budget instead: the burst
// waits its turn (the runner checks the log and the process's peak memory).
var pictures = 4;
var done = 0;
var sizes = [];
for (var i = 0; i < pictures; i++) {
    jsb.loadImage('res/claims-8192.jpg', function (info, error) {
        done++;
        sizes.push(info ? info.width + 'x' + info.height + ':' + (info.data ? info.data.length : 0) : 'error');
        info = null;
        // The pixels are not kept: the next pictures may reuse their memory.
        forceGC();
        if (done === pictures) {
            check(sizes.every(function (s) { return s === '8192x8192:268435456'; }),
                  'every picture arrived whole: ' + sizes.join(' '));
            console.log('PASS image burst done');
            close();
        }
    });
}
