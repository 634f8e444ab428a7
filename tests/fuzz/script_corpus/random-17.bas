Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = 3
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(3) As Integer
Dim gsa(3) As Sprite
Const Limit = 12
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  ga(Limit) = (-5 + Twice(RGB(gi And 255, 0, 0)))
  Select Case ((Twice(-18) \ Surface1.ScrollX) \ Floor(Sin(&h5F)))
    Case 0, 1
      Touch gsa(2)
    Case 2 To 5
      For i3 = Twice((gi \ 7)) To Len("t5")
        gd = 3.5
        If ((gb And gb) And Not gb) Then Exit For
      Next
    Case Else
  End Select
  gsp = Surface1.NewSprite(gp, ((gi Mod 2) + Len(gs)), gi)
  gb = True
End Sub
Sub Surface1_NextFrame()
  If Not (False And Surface1.KeyTest(Key.Left)) Then
    For i2 = ((70102 \ &h3F) * Len(gs)) To Floor(gd)
      gi = (Abs(Len(Str(-20))) + gi)
      Do
        gsp.Close
        If Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
      Loop Until Not gsp Is Nothing
      gsp.Group = Floor(Rnd())
    Next
    gi = (RGB(Abs((gi \ -50)) And 255, 0, 0) \ (Len(gs & gs) \ Abs(gi)))
  ElseIf ((gsp Is Nothing And True) And True) Then
  Else
    gi = Limit
  End If
  For i1 = Limit To (gi * RGB(gi And 255, 0, 0))
    Dim g0 As Graphics = Make(3).Graphics
    g0.ForeColor = (Surface1.ScrollX Mod 9390)
    g0.FillRect ((&h4F * &h5F) + RGB(80556 And 255, 0, 0)), 0, 2, 2
    g0.Pixel(1, 1) = g0.Pixel(gi, 0)
    For i2 = Abs((gi \ 2)) To (RGB(7 And 255, 0, 0) \ Abs(4))
      Dim g1 As Graphics = Make(3).Graphics
      g1.ForeColor = RGB((gi * 29212) And 255, 0, 0)
      g1.FillRect Limit, 0, 2, 2
      g1.Pixel(1, 1) = g1.Pixel(Floor(Sqr(Abs(gd))), 0)
    Next
  Next
  gb = gsp Is Nothing
  gb = (Surface1.KeyTest(Key.Left) And True)
  Touch gsa(3)
  Print gs & "t1"
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  Do
    gsa(gi) = gsp
    gsp.Group = ga(Surface1.ScrollX)
  Loop While False
  While gsp Is Nothing
    gsp = Surface1.NewSprite(gp, gi, (Len(gs) + Limit))
    Exit While
  Wend
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  gb = gsp Is Nothing
  Do
    While Not Not True
      Touch gsa(2)
      Exit While
    Wend
    gb = Not Not ((gb And gb) And gsp Is Nothing)
  Loop While Surface1.KeyTest(Key.Left)
  If (False And (True And Not gb)) Then
    gd = 55.5
    Touch gsa(3)
  ElseIf gsp Is Nothing Then
    gsp = Surface1.NewSprite(gp, &h2F, gi)
  Else
  End If
  gb = True
End Sub
