#!/usr/bin/python3
"""A Modbus TCP server on 127.0.0.1 for regbridge-lw's peer tests, built on pymodbus.

Usage: pymodbus_server.py PORT [CONTENTS]

PORT 0 lets the system choose. CONTENTS is a JSON object giving the known coils and registers
the server starts with: {"co": {...}, "di": {...}, "hr": {...}, "ir": {...}}, each mapping an
address (as text) to a value. Every other item is 0; each table holds 200 items, addressed from 0.
Once it listens the server prints "listening PORT" on a line of its own. It ends after
MAX_SECONDS at the latest, so that a test that loses track of it cannot leave it behind.
"""
import asyncio
import json
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer

ITEMS = 200
MAX_SECONDS = 120


def block(contents, table):
    values = [0] * ITEMS
    for address, value in contents.get(table, {}).items():
        values[int(address)] = int(value)
    return ModbusSequentialDataBlock(0, values)


async def main():
    port = int(sys.argv[1])
    contents = json.loads(sys.argv[2]) if len(sys.argv) > 2 else {}
    store = ModbusSlaveContext(di=block(contents, "di"), co=block(contents, "co"),
                               hr=block(contents, "hr"), ir=block(contents, "ir"), zero_mode=True)
    server = await StartAsyncTcpServer(context=ModbusServerContext(slaves=store, single=True),
                                       address=("127.0.0.1", port), defer_start=True,
                                       allow_reuse_address=True)
    serving = asyncio.create_task(server.serve_forever())
    await server.serving
    print("listening", server.server.sockets[0].getsockname()[1], flush=True)
    try:
        await asyncio.wait_for(serving, MAX_SECONDS)
    except asyncio.TimeoutError:
        pass


if __name__ == "__main__":
    asyncio.run(main())
