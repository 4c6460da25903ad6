// What the bindings print when a script misuses them, as regular expressions for expectLog
// (require('binding-reports.js') gives window.bindingReports): the wrong-count report, a report
// of a binding's own text, and the failure line that follows both.
(function () {
    var reports = {};
    reports.escaped = function (text) { return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); };
    reports.failedToInvoke = function (fn) { return '\\[ERROR\\] Failed to invoke ' + fn + ', location: [^\\n]*\\n'; };
    reports.wrongCount = function (fn, given, expected) {
        return '\\[ERROR\\] \\([^\\n]*\\): wrong number of arguments: ' + given + ', was expecting ' + expected + '\\n' +
               reports.failedToInvoke(fn);
    };
    // The located report of "<fn> : <what>" (Invalid Native Object, Error processing arguments, ...).
    reports.reported = function (fn, what) {
        return 'jsb: ERROR: File [^\\n]*: Line: \\d+, Function: ' + fn + '\\n' + reports.escaped(fn + ' : ' + what) +
               reports.failedToInvoke(fn);
    };
    window.bindingReports = reports;
})();
