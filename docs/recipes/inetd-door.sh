#!/bin/sh
# The door command of a host that puts the caller's socket on standard input and output
# (tcpserver, inetd): descriptor 0, plain bytes.
cd /srv/bbs/node1 || exit 1
export DOOR_COM1=fd:0,raw DOOR_DRIVE_D=/srv/bbs SFPATH='D:\NODE1' DOOR_LOG=/srv/bbs/quenlow.log
exec /usr/local/bin/quenlow /srv/bbs/node1/quenlow.cfg
