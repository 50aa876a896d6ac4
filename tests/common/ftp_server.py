# A local FTP server for the tests: python3 ftp_server.py ROOT USER PASSWORD [UPLOAD_BYTES_PER_SECOND]
# Listens on 127.0.0.1 at a free port, prints the port on its first line, serves until killed.
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

root, user, password = sys.argv[1:4]
limit = int(sys.argv[4]) if len(sys.argv) > 4 else 0
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
handler = FTPHandler
handler.authorizer = authorizer
if limit > 0:
    dtp = ThrottledDTPHandler
    dtp.read_limit = limit
    handler.dtp_handler = dtp
server = FTPServer(("127.0.0.1", 0), handler)
print(server.address[1], flush=True)
server.serve_forever()
