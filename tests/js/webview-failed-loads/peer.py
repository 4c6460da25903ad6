#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 whose /redir-* addresses redirect to other schemes; its port goes to
port.txt in the writable folder. usage: peer.py WRITABLE; exits when its standard input closes."""
import http.server, os, sys, threading, functools
writable = sys.argv[1]
game = os.path.dirname(os.path.abspath(__file__))
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        targets = {'/redir-file': 'file:///etc/passwd', '/redir-data': 'data:text/html,<script>location.href="mygame://data-ran"</script>',
                   '/redir-bridge': 'mygame://redirected?x=%22y%22', '/redir-ftp': 'ftp://127.0.0.1/x',
                   '/redir-gamefile': 'file://' + game + '/ok.html', '/redir-js': 'javascript:location.href="mygame://js-ran"',
                   '/redir-secret': 'file:///etc/hostname'}
        if self.path in targets:
            self.send_response(302); self.send_header('Location', targets[self.path]); self.end_headers(); return
        if self.path == '/slow':
            import time; time.sleep(3)
        return super().do_GET()
srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, directory=game))
threading.Thread(target=srv.serve_forever, daemon=True).start()
open(os.path.join(writable, 'port.txt'), 'w').write(str(srv.server_address[1]))
print('ready', flush=True)
sys.stdin.read()
