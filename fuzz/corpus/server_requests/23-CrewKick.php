POST
/System/Blockbout/CrewKick.php
application/x-www-form-urlencoded
DeviceID=dev.Lead&CrewID=1&KickNum=1&scra=88f79ceca2194f9be46bbf23dde85266