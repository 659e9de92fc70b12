#!/usr/bin/python3
"""A real SMTP server for the mail tests: aiosmtpd on 127.0.0.1, an ephemeral port.

Prints "PORT <n>" once it listens. Every message taken is written to OUT/<n>.json with its
envelope, how the session greeted (HELO or EHLO), whether it ran over TLS, the login used,
and the message as parsed: decoded subject, addresses, bodies, attachments, every header.
Each command seen is appended to OUT/events.jsonl.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--out", required=True)
parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
parser.add_argument("--auth", nargs=2, metavar=("USER", "PASSWORD"))
parser.add_argument("--auth-optional", action="store_true", help="AUTH offered, not required")
parser.add_argument("--refuse-rcpt", action="store_true")
parser.add_argument("--refuse-data", action="store_true")
parser.add_argument("--data-size-limit", type=int, help="bytes a message may hold; 0: no limit")
args = parser.parse_args()
os.makedirs(args.out, exist_ok=True)
count = 0


def log(**event):
    with open(os.path.join(args.out, "events.jsonl"), "a") as f:
        f.write(json.dumps(event) + "\n")


def text_of(part):
    return part.get_content().replace("\r\n", "\n") if part is not None else None


class Handler:
    async def handle_HELO(self, server, session, envelope, hostname):
        session.greeting = "HELO"
        log(command="HELO", tls=session.ssl is not None)
        session.host_name = hostname
        return "250 {}".format(server.hostname)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.greeting = "EHLO"
        log(command="EHLO", tls=session.ssl is not None)
        session.host_name = hostname
        return responses

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        log(command="RCPT", address=address)
        if args.refuse_rcpt:
            return "550 5.1.1 No such mailbox here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        log(command="DATA")
        if args.refuse_data:
            return "554 5.6.0 Message refused by policy"
        raw = envelope.original_content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        plain = msg.get_body(preferencelist=("plain",))
        html = msg.get_body(preferencelist=("html",))
        attachments = []
        for part in msg.iter_attachments():
            attachments.append({
                "filename": part.get_filename(),
                "content_type": part.get_content_type(),
                "data": base64.b64encode(part.get_payload(decode=True) or b"").decode(),
            })
        login = getattr(session, "test_login", None)
        record = {
            "greeting": getattr(session, "greeting", None),
            "tls": session.ssl is not None,
            "authenticated": bool(session.authenticated),
            "login": login,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "headers": [[k, str(v)] for k, v in msg.items()],
            "subject": str(msg["subject"]) if msg["subject"] is not None else None,
            "from": str(msg["from"]) if msg["from"] is not None else None,
            "to": str(msg["to"]) if msg["to"] is not None else None,
            "cc": str(msg["cc"]) if msg["cc"] is not None else None,
            "x_mailer": msg.get_all("X-Mailer") or [],
            "plain": text_of(plain),
            "html": text_of(html),
            "attachments": attachments,
            "raw": raw.decode("utf-8", "replace"),
        }
        count += 1
        path = os.path.join(args.out, "%03d.json" % count)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(path + ".tmp", path)
        return "250 Message accepted"


def authenticator(server, session, envelope, mechanism, auth_data):
    if isinstance(auth_data, LoginPassword):
        session.test_login = auth_data.login.decode()
    ok = (isinstance(auth_data, LoginPassword) and args.auth is not None
          and auth_data.login.decode() == args.auth[0] and auth_data.password.decode() == args.auth[1])
    log(command="AUTH", mechanism=mechanism, ok=ok, tls=session.ssl is not None)
    return AuthResult(success=ok, handled=False)


async def main():
    context = None
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.tls[0], args.tls[1])
    loop = asyncio.get_running_loop()

    def factory():
        limits = {} if args.data_size_limit is None else {"data_size_limit": args.data_size_limit or None}
        return SMTP(Handler(), hostname="test.smtp", tls_context=context, require_starttls=False,
                    authenticator=authenticator if args.auth else None,
                    auth_required=bool(args.auth) and not args.auth_optional, auth_require_tls=False, **limits)

    server = await loop.create_server(factory, "127.0.0.1", 0)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    # ends with the test: its stdin closes when the test process goes
    await loop.run_in_executor(None, sys.stdin.read)


asyncio.run(main())
