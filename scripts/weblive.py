"""A client of `Lumora -weblive stdio` as the front end drives it: one request line per CR LF-ended line on
standard input, one framed reply per request on standard output, an empty line to end the session.

A frame is a little-endian 32-bit length, the header block (JSON with "Content-Type" and, for some
replies, "Status"), the marker 0xFFFFFFFF, then chunks (each a 32-bit length and its bytes) up to a
second marker. Shared by scripts/make-installation and scripts/demo."""

import base64
import json
import os
import struct
import subprocess
import urllib.parse

END_MARKER = 0xFFFFFFFF
# The identifier generator's seed that a session's first request gives: Base64 of this many bytes.
UUID_SEED_BYTES = 2560
UPLOAD_BOUNDARY = "--LumoraUploadBoundary"


TREE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class ProgramMissing(Exception):
    pass


def built_program():
    """The program the set-up scripts run: build/Lumora/Lumora of this tree, or the file LUMORA_PROGRAM names."""
    program = os.environ.get("LUMORA_PROGRAM") or os.path.join(TREE, "build", "Lumora", "Lumora")
    if not os.path.isfile(program) or not os.access(program, os.X_OK):
        raise ProgramMissing(f"the program {program} is not built: run scripts/build (after scripts/install-deps)")
    return os.path.abspath(program)


class RequestFailed(Exception):
    """A request whose reply was not what the step needs; names the request and the reply."""

    def __init__(self, step, line, reply):
        super().__init__(f"{step} failed\n  request: {line}\n  reply: {reply}")
        self.step = step
        self.reply = reply


class Reply:
    def __init__(self, header, body):
        self.header = json.loads(header) if header else {}
        self.body = body

    @property
    def content_type(self):
        return self.header.get("Content-Type", "")

    def json(self):
        return json.loads(self.body.decode("utf-8"))

    def text(self):
        return self.body.decode("utf-8", "replace")


def query_line(params):
    """The request line of the parameters (a dict, in its order), each value percent-encoded."""
    return "&" + "".join(f"{urllib.parse.quote(str(k), safe='')}={urllib.parse.quote(str(v), safe='')}&"
                         for k, v in params.items())


class Session:
    """One program run over its pipes; standard error goes to the file stderr_path."""

    def __init__(self, program, stderr_path, env=None):
        self.stderr_file = open(stderr_path, "ab")
        self.process = subprocess.Popen([program, "-weblive", "stdio"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.stderr_file, env=env)

    def _read(self, count):
        data = b""
        while len(data) < count:
            part = self.process.stdout.read(count - len(data))
            if not part:
                raise EOFError(f"the program ended (exit code {self.process.poll()}) in the middle of a reply")
            data += part
        return data

    def _u32(self):
        return struct.unpack("<I", self._read(4))[0]

    def read_reply(self):
        header = self._read(self._u32())
        if self._u32() != END_MARKER:
            raise EOFError("no end marker after the header block")
        chunks = []
        size = self._u32()
        while size != END_MARKER:
            chunks.append(self._read(size))
            size = self._u32()
        return Reply(header.decode("utf-8"), b"".join(chunks))

    def send(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def request(self, params):
        self.send(query_line(params).encode("utf-8") + b"\r\n")
        return self.read_reply()

    def upload(self, params, filename, content, content_type="text/csv"):
        """A multipart upload: the request line with its marker, then one body with one file part,
        closed by the boundary line with "--" and the line "last"."""
        line = query_line(params) + "upload-type=mime-multipart&"
        body = (f"{UPLOAD_BOUNDARY}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{filename}\"\r\n"
                f"Content-Type: {content_type}\r\n\r\n").encode("utf-8") + content + \
            f"\r\n{UPLOAD_BOUNDARY}--\r\nlast\r\n".encode("utf-8")
        self.send(line.encode("utf-8") + b"\r\n" + body)
        return self.read_reply()

    def close(self):
        """Ends the session with an empty line; the exit code."""
        try:
            self.send(b"\r\n")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        rest = self.process.stdout.read()
        code = self.process.wait(timeout=60)
        self.stderr_file.close()
        if rest:
            raise EOFError(f"{len(rest)} bytes after the session's end")
        return code

    def kill(self):
        """Ends a program that still runs and lets go of its pipes; after close() it only lets go."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout):
            if stream and not stream.closed:
                stream.close()
        self.stderr_file.close()


def seed_request():
    """The first request of a session: the identifier generator's seed."""
    return {"type": ".InitializeUUIDSeed", "seed": base64.b64encode(os.urandom(UUID_SEED_BYTES)).decode("ascii")}


def expect_data(session, step, params, upload=None):
    """Sends the request (an upload when upload is (filename, bytes)) and returns its "data"; raises
    RequestFailed for an error reply, a reply that is not JSON, or one without "data"."""
    reply = session.upload(params, *upload) if upload else session.request(params)
    shown = {k: ("**********" if k in ("pass", "seed") else (v if len(str(v)) < 200 else str(v)[:200] + "...")) for k, v in
             params.items()}
    if reply.content_type != "application/json":
        raise RequestFailed(step, query_line(shown), f"{reply.content_type}: {reply.text()[:500]}")
    try:
        parsed = reply.json()
    except ValueError:
        raise RequestFailed(step, query_line(shown), reply.text()[:2000])
    if not isinstance(parsed, dict) or "error" in parsed or "data" not in parsed:
        raise RequestFailed(step, query_line(shown), reply.text()[:2000])
    return parsed["data"]


def hex_login(login):
    """The user folder of a super administrator's workspaces: the login's bytes in upper-case hexadecimal."""
    return login.encode("utf-8").hex().upper()
