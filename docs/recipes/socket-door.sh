#!/bin/sh
# The door command of a host that passes a loopback socket of plain bytes as descriptor 3.
cd /srv/bbs/node1 || exit 1
export DOOR_COM1=fd:3,raw DOOR_DRIVE_D=/srv/bbs SFPATH='D:\NODE1' DOOR_LOG=/srv/bbs/quenlow.log
exec /usr/local/bin/quenlow /srv/bbs/node1/quenlow.cfg
